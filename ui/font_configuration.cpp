#include "ui/font_configuration.h"

#include <clocale>
#include <fontconfig/fontconfig.h>
#include <locale.h>

namespace rubricon::ui {

FontConfigurationLoad::FontConfigurationLoad()
    : m_thread([] {
          // Qt sets the program's locale from the environment meanwhile, and the
          // parser reads the decimal point; a locale of the thread's own keeps
          // the two apart. The numbers in the files read the same in any locale.
          const locale_t own = newlocale(LC_ALL_MASK, "C", locale_t {});
          if (own == locale_t {}) {
              return;
          }
          uselocale(own);
          // Qt's font database calls FcInit() again, which then finds everything loaded.
          FcInit();
          uselocale(LC_GLOBAL_LOCALE);
          freelocale(own);
      })
{
}

FontConfigurationLoad::~FontConfigurationLoad()
{
    Wait();
}

void FontConfigurationLoad::Wait()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace rubricon::ui
