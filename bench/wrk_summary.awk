# Reads wrk's --latency report and prints "requests/s p99-in-ms socket-errors non-2xx".
/Requests\/sec/ {rate = $2}
/^ +99%/ {v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v)
          p99 = (u == "us") ? v / 1000 : (u == "s") ? v * 1000 : v}
/Socket errors/ {gsub(/,/, ""); errors = $4 + $6 + $8 + $10}
/Non-2xx/ {non2xx = $5}
END {printf "%s %.3f %d %d\n", rate, p99, errors, non2xx}
