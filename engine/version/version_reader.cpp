/*
 * Reads a version number out of an ELF file, where it lies as a record in a named section.
 * LeggiVersioneFile checks the identification bytes and picks the 32-bit or 64-bit layout for
 * FindRecord, which looks the section up by name and reads the record through ReadAt. A file that
 * cannot be opened or does not fit gives an empty string, not an exception. OwnVersion does the
 * same for the running program's own image.
 */
#include "engine/version/version_reader.h"

#include "engine/platform/platform.h"
#include "engine/version/version_record.h"

#include <bit>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <optional>
#include <vector>

namespace rubricon {

namespace {

template <class T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T& value)
{
    // A short read leaves the stream failed, and seekg then no longer moves it, so a caller must
    // stop or clear the state before reading on.
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(&value), sizeof value);
    return static_cast<bool>(file);
}

// Walks the section headers of one ELF class (32 or 64 bits) to the
// version section and reads the record in it.
template <class Ehdr, class Shdr>
std::optional<VersionRecord> FindRecord(std::ifstream& file)
{
    Ehdr header {};
    // Headers are found by multiplying the index by sizeof(Shdr), so the file's entry size must
    // agree. An offset of 0 means there is no section table.
    if (!ReadAt(file, 0, header) || header.e_shentsize != sizeof(Shdr) || header.e_shoff == 0) {
        return std::nullopt;
    }

    const auto sectionHeader = [&](std::uint64_t index) -> std::optional<Shdr> {
        Shdr section {};
        if (!ReadAt(file, header.e_shoff + index * sizeof(Shdr), section)) {
            return std::nullopt;
        }
        return section;
    };

    // Files with very many sections keep the real counts in section 0.
    const auto first = sectionHeader(0);
    if (!first) {
        return std::nullopt;
    }
    const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first->sh_size;
    const std::uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first->sh_link;
    const auto names = sectionHeader(namesIndex);
    if (!names || namesIndex >= count) {
        return std::nullopt;
    }

    const std::string wanted = kVersionSectionName;
    // The extra character is for the closing NUL: comparing it too keeps out longer names that
    // merely begin with the wanted one.
    std::vector<char> name(wanted.size() + 1);
    // Section 0 is the reserved null entry, so the search starts at 1.
    for (std::uint64_t i = 1; i < count; ++i) {
        const auto section = sectionHeader(i);
        if (!section) {
            return std::nullopt;
        }
        // Skips a name offset outside the name table and a section too small to hold a record.
        if (section->sh_name >= names->sh_size || section->sh_size < sizeof(VersionRecord)) {
            continue;
        }
        file.seekg(static_cast<std::streamoff>(names->sh_offset + section->sh_name));
        file.read(name.data(), static_cast<std::streamsize>(name.size()));
        if (!file) {
            // A short name close to the end of the file can make this fixed-length read fail;
            // without the clear, reading the next headers would fail too.
            file.clear();
            continue;
        }
        if (std::memcmp(name.data(), wanted.c_str(), name.size()) != 0) {
            continue;
        }
        VersionRecord record {};
        // The first section of the right name and sufficient size decides: if its magic differs,
        // the search ends without a record.
        if (ReadAt(file, section->sh_offset, record) &&
            std::memcmp(record.magic, kVersionMagic, sizeof kVersionMagic) == 0) {
            return record;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::string LeggiVersioneFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char ident[EI_NIDENT] {};
    if (!file.read(reinterpret_cast<char*>(ident), sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
        return {};
    }
    // The record is read in the machine's own byte order; so is the file it was built into.
    const unsigned char ownOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != ownOrder) {
        return {};
    }

    // Stays empty for a class that is neither 32 nor 64 bits, which ends in the same empty string
    // as a missing record.
    std::optional<VersionRecord> record;
    if (ident[EI_CLASS] == ELFCLASS64) {
        record = FindRecord<Elf64_Ehdr, Elf64_Shdr>(file);
    } else if (ident[EI_CLASS] == ELFCLASS32) {
        record = FindRecord<Elf32_Ehdr, Elf32_Shdr>(file);
    }
    if (!record) {
        return {};
    }

    const auto* n = record->numbers;
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
}

std::string OwnVersion()
{
    return LeggiVersioneFile(RunningImagePath());
}

} // namespace rubricon
