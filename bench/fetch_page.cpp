#include "engine/lookup_engine.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Nothing to show: the figures come from outside (time, peak memory).
class SilentWindow : public rubricon::WindowPort {
public:
    std::string FieldText(rubricon::SearchField) const override { return {}; }
    void SetStatusPanel(const std::string&) override {}
    void SetCardText(rubricon::CardField, const std::string&) override {}
    void ShowCard() override {}
    void SetListText(const std::string&) override {}
    void ShowList() override {}
    void ShowInformation(const std::string&) override {}
    void OpenAddress(const std::string&) override {}
    void RunBlocking(const std::function<void()>& exchange) override { exchange(); }
};

} // namespace

// Fetches one URL into a file the way a search does, for measuring a fetch
// of a large body as a whole process: fetch_page URL FILE.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fetch_page URL FILE\n");
        return 2;
    }
    SilentWindow window;
    rubricon::LookupEngine engine(window);
    engine.State().UpdateChecked = true;
    return engine.ScaricaPagina(argv[1], argv[2]) ? 0 : 1;
}
