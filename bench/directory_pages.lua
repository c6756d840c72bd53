-- wrk script: the searches of directory_searches.lua, asked as the public
-- result pages that a browser's form sends, in the same order.
dofile("bench/directory_searches.lua")

local pages = {}
for i, target in ipairs(search_targets) do
  local p = {}
  for key, value in target:gmatch("([^?&=]+)=([^&]*)") do
    p[key] = value
  end
  if p.s == "1" then
    pages[i] = "/cerca/nome?cognome=" .. p.cognome .. "&nome=" .. p.nome .. "&dove=" .. p.dove
  else
    -- The program sends 0 for every house number; the form leaves the field empty.
    pages[i] = "/cerca/indirizzo?indirizzo=" .. p.indirizzo .. "&civico=" .. (p.nc == "0" and "" or p.nc) ..
      "&dove=" .. p.dove
  end
end
local next_page = 0

request = function()
  next_page = next_page % #pages + 1
  return wrk.format("GET", pages[next_page])
end
