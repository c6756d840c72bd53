/*
 * Compares a directory reply as a whole with two reserved words and hands back any error message
 * in the result instead of throwing it.
 */
#include "engine/pages/directory_reply_reader.h"

#include "engine/text/errors.h"
#include "engine/text/text_rules.h"

namespace rubricon {

namespace {

constexpr std::string_view kNoResultWord = "NORES";
constexpr std::string_view kOutOfServiceWord = "OOO";
constexpr const char* kNoResult = "La ricerca non ha prodotto alcun risultato";
// The accents are single Latin-1 bytes, not UTF-8.
constexpr const char* kOutOfService = "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.";

} // namespace

DirectoryReply ReadDirectoryReply(std::string_view reply)
{
    DirectoryReply read;
    // Filled before the check, so a reserved word stays in listText too.
    read.listText = ReplaceAll(reply, "~~~~", "\r\n");
    if (reply == kNoResultWord) {
        read.failure = kNoResult;
        read.nothingFound = true;
    } else if (reply == kOutOfServiceWord) {
        read.failure = kOutOfService;
    }
    return read;
}

} // namespace rubricon
