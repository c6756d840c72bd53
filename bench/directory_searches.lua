-- wrk script: cycles through searches of both kinds, as the program sends them.
local targets = {
  "/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma",
  "/api/api.php?s=1&cognome=Bianchi&nome=Mario&dove=Milano",
  "/api/api.php?s=1&cognome=DAmico&nome=&dove=Napoli",
  "/api/api.php?s=1&cognome=Merlo&nome=&dove=Lombardia",
  "/api/api.php?s=1&cognome=De+Luca&nome=&dove=TO",
  "/api/api.php?s=1&cognome=Ferr&nome=&dove=Sicilia",
  "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=0",
  "/api/api.php?s=2&dove=Bologna&indirizzo=Via+Garibaldi&nc=12",
  "/api/api.php?s=2&dove=Palermo&indirizzo=Piazza&nc=3",
  "/api/api.php?s=1&cognome=Pasticceria&nome=&dove=Emilia+Romagna",
}
local next_target = 0

request = function()
  next_target = next_target % #targets + 1
  return wrk.format("GET", targets[next_target])
end
