// The fixture directory with the pages' own entries, served on 127.0.0.1 for
// the tests that drive a browser or read a card: prints "port N", serves until
// its standard input closes, then removes the directory.
#include "directory_fixture.h"
#include "page_fixture.h"

#include "directory/store/sqlite_store.h"

#include <iostream>
#include <limits>
#include <sstream>

int main()
{
    using namespace rubricon::directory;
    using namespace rubricon::directory::test;
    FixtureDatabase database;
    AddPageEntries(database.Path());
    SqliteStore(database.Path(), SqliteDb::Mode::existing).MarkAsDemo();
    std::ostringstream log;
    RunningService service(database.Path(),
                           ServiceSettings("1.0", "Servizio elenchi di prova <privacy@elenchi.example.it>"), 2, log);
    std::cout << "port " << service.Port() << std::endl;
    // Whoever started it holds the pipe; its end, even by a crash, ends the service.
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    return 0;
}
