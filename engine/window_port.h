#pragma once

#include <functional>
#include <string>

namespace rubricon {

// The main window's search fields that the engine reads.
enum class SearchField { cognome, nome, citta, Ind, NumCiv, Localita, PrefNumTel, NumTel };

// The contact card's texts that the engine sets; link is the hidden map address.
enum class CardField { link, nominativo, numtel, comune, CAP, Indirizzo };

// Everything the engine needs of the windows. All texts are Windows-1252
// bytes; converting them to and from what the toolkit shows is the
// implementer's job. The windows implement it, tests fake it.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    virtual std::string FieldText(SearchField field) const = 0;

    // The third panel of the main window's status bar.
    virtual void SetStatusPanel(const std::string& text) = 0;

    virtual void SetCardText(CardField field, const std::string& text) = 0;
    virtual void ShowCard() = 0;

    virtual void SetListText(const std::string& text) = 0;
    virtual void ShowList() = 0;

    // A modal information message; returns when the user has closed it.
    virtual void ShowInformation(const std::string& text) = 0;

    // Asks the desktop to open a web address; the outcome is not reported.
    virtual void OpenAddress(const std::string& address) = 0;

    // Runs a network exchange that blocks until it ends. It touches no
    // window, so the windows may run it elsewhere and keep painting, but
    // they must take no input and return only when it has ended.
    virtual void RunBlocking(const std::function<void()>& exchange) = 0;
};

} // namespace rubricon
