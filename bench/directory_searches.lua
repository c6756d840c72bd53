-- wrk script: the searches of a generated mix (bench/search_mix), one target
-- a line in the file that RUBRICON_BENCH_MIX names, each thread starting at
-- its own place in the list and going round it. With RUBRICON_BENCH_AS=pages
-- the same searches are asked as the public result pages that a browser's
-- form asks for: UTF-8 where the program sends Windows-1252.
-- Windows-1252's characters for the bytes 0x80 to 0x9F; the rest are Latin-1's.
local high = { 0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160, 0x2039, 0x152,
  0x8D, 0x17D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x2DC, 0x2122, 0x161, 0x203A,
  0x153, 0x9D, 0x17E, 0x178 }

local function utf8_escaped(code)
  local bytes
  if code < 0x80 then
    bytes = { code }
  elseif code < 0x800 then
    bytes = { 0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40 }
  else
    bytes = { 0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40 }
  end
  local text = ""
  for _, byte in ipairs(bytes) do
    text = text .. string.format("%%%02X", byte)
  end
  return text
end

-- A value as the program sends it (Windows-1252, percent-encoded) as a browser sends it (UTF-8).
local function as_utf8(value)
  return (value:gsub("%%(%x%x)", function(hex)
    local byte = tonumber(hex, 16)
    return utf8_escaped(byte >= 0x80 and byte <= 0x9F and high[byte - 0x7F] or byte)
  end))
end

local function as_page(target)
  local p = {}
  for key, value in target:gmatch("([^?&=]+)=([^&]*)") do
    p[key] = as_utf8(value)
  end
  if p.s == "1" then
    return "/cerca/nome?cognome=" .. p.cognome .. "&nome=" .. p.nome .. "&dove=" .. p.dove
  end
  -- The program sends 0 for every house number; the form leaves the field empty.
  return "/cerca/indirizzo?indirizzo=" .. p.indirizzo .. "&civico=" .. (p.nc == "0" and "" or p.nc) .. "&dove=" .. p.dove
end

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
  local as_pages = os.getenv("RUBRICON_BENCH_AS") == "pages"
  for line in io.lines(path) do
    targets[#targets + 1] = as_pages and as_page(line) or line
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
