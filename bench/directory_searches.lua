-- wrk script: the searches of a generated mix (bench/search_mix), one target
-- a line in the file that RUBRICON_BENCH_MIX names, each thread starting at
-- its own place in the list and going round it.
local targets = {}
local next_target = 0
local threads = 0

setup = function(thread)
  thread:set("first", threads)
  threads = threads + 1
end

init = function()
  local path = os.getenv("RUBRICON_BENCH_MIX")
  if not path then
    error("RUBRICON_BENCH_MIX must name a file of search targets")
  end
  for line in io.lines(path) do
    targets[#targets + 1] = line
  end
  if #targets == 0 then
    error(path .. " holds no search")
  end
  next_target = (first * 7919) % #targets
end

request = function()
  next_target = next_target % #targets + 1
  return wrk.format("GET", targets[next_target])
end
