/*
 * Loads the phone number library with dlopen and returns its exported splitter. Two paths under
 * the executable's folder are tried in order, and the first that opens and has the symbol wins.
 */
#include "lookup/lookups/phone_split.h"

#include "engine/platform/platform.h"
#include "engine/text/errors.h"

#include <dlfcn.h>

#include <filesystem>

namespace rubricon::lookup {

PhoneSplitter LoadPhoneSplitter()
{
    // Beside the program in the build, in the private library folder once installed.
    static const PhoneSplitter splitter = [] {
        const std::filesystem::path folder = std::filesystem::path(OwnExecutablePath()).parent_path();
        std::string why;
        for (const auto& path : {folder / RUBRICON_PHONE_LIBRARY, folder / RUBRICON_PHONE_LIBRARY_INSTALLED}) {
            void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                why = ::dlerror();
                continue;
            }
            if (void* entry = ::dlsym(library, "rubricon_split_phone_number")) {
                // The library is never closed, since this pointer is valid only while it stays
                // loaded.
                return reinterpret_cast<PhoneSplitter>(entry);
            }
            why = ::dlerror();
        }
        // The text gives only the last failure. Throwing leaves the static unset, so a later call
        // tries both paths again.
        throw Error("Impossibile caricare la libreria dei numeri di telefono: " + why);
    }();
    return splitter;
}

} // namespace rubricon::lookup
