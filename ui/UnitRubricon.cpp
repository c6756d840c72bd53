/*
 * Runs the main window: each search handler turns its fields into Windows-1252, asks the engine,
 * and passes the answer to the card or the list. The engine in turn reports status, shows
 * messages, opens addresses and runs its exchanges through the WindowPort methods. The handlers
 * work inside RunHandler, and an exception skips the steps left in them, such as setting the ready
 * status. A mouse press in a field makes its panel's search the default one, which the key
 * handling looks up through m_defaultSearch. The constructor builds the widgets and the status
 * panels before it starts the engine.
 */
#include "ui/UnitRubricon.h"
#include "engine/version/version_reader.h"

#include "engine/text/errors.h"
#include "ui/UnitResults.h"
#include "ui/UnitResults2.h"
#include "ui/appearance.h"
#include "ui/blocking_run.h"
#include "ui/field_text.h"
#include "ui/handler_guard.h"
#include "ui/message_box.h"
#include "ui/pictures.h"
#include "ui/web_address.h"
#include "ui/window_keys.h"
#include "ui/windows1252.h"
#include "ui_UnitRubricon.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>

#include <utility>

using namespace rubricon::ui;

namespace {

// HostProxyClick and PortaProxyChange compare these with the fields' whole text, so a form that
// words them differently would no longer have them cleared.
const QString kHostPlaceholder = QStringLiteral("IP / Hostname proxy");
const QString kPortPlaceholder = QStringLiteral("Porta");

} // namespace

// The engine receives this window as its port before any widget exists. It must not call back
// until they do, which is why StartUp waits for FormCreate.
TForm1::TForm1(rubricon::Hosts hosts, std::string tempFolder, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TForm1>()),
      m_engine(*this, std::move(hosts), std::move(tempFolder))
{
    m_ui->setupUi(this);
    setWindowIcon(PictureIcon(QStringLiteral(":/artwork/rubricon.png")));
    m_ui->Image3->setPixmap(Picture(QStringLiteral(":/artwork/logo.png")));
    m_ui->Image2->setPixmap(Picture(QStringLiteral(":/artwork/coins.png")));
    m_ui->GOURL->setText(ProductAddress());
    m_ui->GOURL->setAccessibleName(ProductAddress());
    // The status panels are made before SetUpLooks, so that their labels are among the widgets
    // whose fonts it turns into pixels, and before FormCreate, which writes to them.
    SetUpStatusBar();
    SetUpLooks();
    // Matches the focus set below: cognome belongs to the name search.
    SetDefaultSearchButton(m_ui->CercaNum);

    connect(m_ui->CercaNominativo, &QPushButton::clicked, this, &TForm1::CercaNominativoClick);
    connect(m_ui->CercaNum, &QPushButton::clicked, this, &TForm1::CercaNumClick);
    connect(m_ui->CercaLoc, &QPushButton::clicked, this, &TForm1::CercaLocClick);
    connect(m_ui->btnUpdate, &QPushButton::clicked, this, &TForm1::btnUpdateClick);
    connect(m_ui->btnReset, &QPushButton::clicked, this, &TForm1::btnResetClick);
    connect(m_ui->GOURL, &ClickableLabel::clicked, this, &TForm1::GOURLClick);
    connect(m_ui->Image2, &ClickableLabel::clicked, this, &TForm1::Image2Click);
    connect(m_ui->Label12, &ClickableLabel::clicked, this, &TForm1::Label12Click);
    connect(m_ui->ConfProxy, &ClickableLabel::clicked, this, &TForm1::ConfProxyClick);
    connect(m_ui->PortaProxy, &QLineEdit::textChanged, this, &TForm1::PortaProxyChange);
    connect(m_ui->btnProxy, &QPushButton::clicked, this, &TForm1::btnProxyClick);

    // PortaProxy is left out because it is handled through its textChanged signal instead.
    for (QLineEdit* field : {m_ui->cognome, m_ui->nome, m_ui->citta, m_ui->Ind, m_ui->NumCiv, m_ui->Localita,
                             m_ui->PrefNumTel, m_ui->NumTel, m_ui->HostProxy}) {
        field->installEventFilter(this);
    }
    SetUpKeys();

    m_ui->cognome->setFocus();
    // Comes last, since the engine may use the status panels and the message boxes as soon as it
    // starts.
    FormCreate();
}

TForm1::~TForm1()
{
    // Shuts the engine down in the destructor's body, while the engine and the widgets it may call
    // on are still alive; the members are destroyed only afterwards.
    FormDestroy();
}

void TForm1::AttachResultWindows(TForm2* card, TForm3* list)
{
    m_card.Attach(card);
    m_list.Attach(list);
}

// panel must be 0 to 3: the program's name, its version, the current state, and a last one that
// stays blank.
QString TForm1::StatusPanelText(int panel) const
{
    return m_statusPanels[panel]->text();
}

void TForm1::SetUpStatusBar()
{
    struct Panel {
        int width;
        Qt::Alignment alignment;
    };
    // The last panel takes the rest of the bar.
    const Panel panels[4] = {{55, Qt::AlignCenter},
                             {60, Qt::AlignCenter},
                             {50, Qt::AlignLeft | Qt::AlignVCenter},
                             {0, Qt::AlignRight | Qt::AlignVCenter}};
    m_ui->StatusBar1->setFixedHeight(28);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(m_ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Left to itself, a QLabel would guess whether a text is rich text; the state comes from
        // the engine and must appear as it is.
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment(panels[i].alignment);
        if (panels[i].width > 0) {
            panel->setFixedWidth(panels[i].width);
        }
        // A width of 0 marks the stretching panel: it gets stretch 1 and no fixed width. The other
        // three take 55 + 60 + 50 = 165 pixels.
        m_ui->StatusBar1->addWidget(panel, panels[i].width > 0 ? 0 : 1);
        m_statusPanels[i] = panel;
    }
    m_statusPanels[0]->setText(QStringLiteral("Rubricon"));
    m_statusPanels[2]->setAccessibleName(QStringLiteral("Stato"));
}

void TForm1::SetUpLooks()
{
    for (QLabel* title : {m_ui->Label2, m_ui->Label11, m_ui->Label1}) {
        SetColour(title, QPalette::WindowText, Colour(SystemColour::MenuHighlight));
    }
    for (QLabel* link : std::initializer_list<QLabel*> {m_ui->GOURL, m_ui->ConfProxy}) {
        SetColour(link, QPalette::WindowText, Colour(SystemColour::HotLight));
    }
    for (QLineEdit* field : {m_ui->cognome, m_ui->nome, m_ui->citta, m_ui->Ind, m_ui->NumCiv, m_ui->Localita}) {
        SetColour(field, QPalette::Base, Colour(SystemColour::GradientActiveCaption));
    }
    for (QLineEdit* field : {m_ui->PrefNumTel, m_ui->NumTel}) {
        SetColour(field, QPalette::Text, Colour(SystemColour::Window));
    }
    SetColour(m_ui->StatusBar1, QPalette::Window, Colour(SystemColour::ButtonHighlight));
    // Only the change to pixels is made here; shrinking the texts waits for the first setVisible.
    UsePixelHeights(this);
    ShowFieldBeginnings(this);
}

void TForm1::SetUpKeys()
{
    // Functions are passed rather than buttons because m_defaultSearch changes while the window is
    // in use; its present value would tie the keys to CercaNum for good.
    auto* keys = new WindowKeys(
        this, [this] { return m_defaultSearch; }, [this] { return m_ui->btnReset; });
    // Finds the proxy fields too, although they may be hidden at the time, so they need no
    // watching when ConfProxyClick shows them.
    for (QLineEdit* field : m_ui->centralwidget->findChildren<QLineEdit*>()) {
        keys->Watch(field);
    }
    for (QPushButton* button : m_ui->centralwidget->findChildren<QPushButton*>()) {
        keys->Watch(button);
    }
}

QString TForm1::ProductAddress() const
{
    // The product's site is the directory service, which also publishes the downloads.
    return FromWindows1252(m_engine.HostSettings().directory);
}

void TForm1::FormCreate()
{
    RunHandler(this, [this] {
        m_statusPanels[1]->setText(FromWindows1252(rubricon::OwnVersion()));
        m_engine.StartUp();
    });
}

void TForm1::FormDestroy()
{
    RunHandler(this, [this] { m_engine.ShutDown(); });
}

void TForm1::SetStatusPanel(const std::string& text)
{
    m_statusPanels[2]->setText(FromWindows1252(text));
}

void TForm1::ShowInformation(const std::string& text)
{
    MessageBox::ShowInformation(this, FromWindows1252(text));
}

void TForm1::OpenAddress(const std::string& address)
{
    OpenWebAddress(FromWindows1252(address));
}

// The engine hands over the exchange as a function and the window decides how it runs. closeEvent
// refuses to close the window in the meantime.
void TForm1::RunBlocking(const std::function<void()>& exchange)
{
    RunWithoutInput(exchange);
}

// Finds the name that belongs to a number; CercaNumClick goes the other way. If the lookup throws,
// the card keeps its former contact and is not brought up.
void TForm1::CercaNominativoClick()
{
    RunHandler(this, [this] {
        const rubricon::ReversePage read =
            m_engine.ReverseLookup(ToWindows1252(m_ui->PrefNumTel->text()), ToWindows1252(m_ui->NumTel->text()));
        // A page with neither marker still shows, as an empty card.
        m_card->SetContact(read.contact);
        // Shown only after it has been filled, so the previous contact does not appear first.
        m_card->ShowCard();
        SetStatusPanel(rubricon::kStatusReady);
    });
}

void TForm1::CercaNumClick()
{
    RunHandler(this, [this] {
        ShowList(m_engine.NameSearch(ToWindows1252(m_ui->cognome->text()), ToWindows1252(m_ui->nome->text()),
                                     ToWindows1252(m_ui->citta->text())));
    });
}

void TForm1::CercaLocClick()
{
    RunHandler(this, [this] {
        ShowList(m_engine.AddressSearch(ToWindows1252(m_ui->Ind->text()), ToWindows1252(m_ui->NumCiv->text()),
                                        ToWindows1252(m_ui->Localita->text())));
    });
}

void TForm1::ShowList(const rubricon::DirectoryList& list)
{
    // The list comes up first, even empty or holding a reserved word; its error follows.
    m_list->SetListText(list.text);
    m_list->ShowList();
    // A failure carried by the list is thrown here, so the ready status below is set only for a
    // good answer.
    list.ThrowFailure();
    SetStatusPanel(rubricon::kStatusReady);
}

void TForm1::btnUpdateClick()
{
    RunHandler(this, [this] { m_engine.CheckForUpdates(true); });
}

// Empties the name and phone panels. The default search button stays as it was.
void TForm1::btnResetClick()
{
    RunHandler(this, [this] {
        for (QLineEdit* field : {m_ui->cognome, m_ui->nome, m_ui->citta, m_ui->PrefNumTel, m_ui->NumTel}) {
            field->setText(QString());
        }
    });
}

void TForm1::GOURLClick()
{
    // The label shows the bare setting from ProductAddress; to be opened, it first goes through
    // ServiceAddress.
    RunHandler(
        this, [this] { OpenWebAddress(FromWindows1252(rubricon::ServiceAddress(m_engine.HostSettings().directory))); });
}

void TForm1::Image2Click()
{
    RunHandler(this, [this] {
        OpenWebAddress(FromWindows1252(rubricon::ServiceAddress(m_engine.HostSettings().directory) + "/donazioni.php"));
    });
}

void TForm1::Label12Click()
{
    Image2Click();
}

// Swaps the link and its two labels for the proxy editor. btnProxyClick makes the reverse swap, so
// a widget added to one must be added to the other.
void TForm1::ConfProxyClick()
{
    RunHandler(this, [this] {
        m_ui->Label8->hide();
        m_ui->Label9->hide();
        m_ui->ConfProxy->hide();
        m_ui->HostProxy->show();
        m_ui->PortaProxy->show();
        m_ui->btnProxy->show();
    });
}

// Clears the field only while it holds exactly the placeholder, so a click into a host already
// typed leaves it alone.
void TForm1::HostProxyClick()
{
    RunHandler(this, [this] {
        if (m_ui->HostProxy->text() == kHostPlaceholder) {
            m_ui->HostProxy->setText(QString());
        }
    });
}

void TForm1::PortaProxyChange()
{
    RunHandler(this, [this] {
        if (m_ui->PortaProxy->text() == kPortPlaceholder) {
            // Sets off textChanged again, but the nested call finds an empty text, which is not
            // the placeholder, and stops there.
            m_ui->PortaProxy->setText(QString());
        }
    });
}

void TForm1::btnProxyClick()
{
    RunHandler(this, [this] {
        try {
            m_engine.StoreProxy(ToWindows1252(m_ui->HostProxy->text()), ToWindows1252(m_ui->PortaProxy->text()));
        } catch (const rubricon::Error&) {
            // The host is stored already; only the refused port is wiped.
            m_ui->PortaProxy->setText(QString());
            // Passes the error on to RunHandler and skips the swap below, so the editor stays open
            // for another port.
            throw;
        }
        m_ui->HostProxy->hide();
        m_ui->PortaProxy->hide();
        m_ui->btnProxy->hide();
        m_ui->Label8->show();
        m_ui->Label9->show();
        m_ui->ConfProxy->show();
    });
}

// This and the four methods below tie a field to its panel's search: name fields to CercaNum,
// address fields to CercaLoc, phone fields to CercaNominativo. eventFilter calls them on a mouse
// press, so moving between fields with Tab leaves the default as it is.
void TForm1::cognomeMouseActivate()
{
    SetDefaultSearchButton(m_ui->CercaNum);
}

void TForm1::nomeMouseActivate()
{
    SetDefaultSearchButton(m_ui->CercaNum);
}

void TForm1::cittaMouseActivate()
{
    SetDefaultSearchButton(m_ui->CercaNum);
}

void TForm1::IndMouseActivate()
{
    SetDefaultSearchButton(m_ui->CercaLoc);
}

void TForm1::NumTelMouseActivate()
{
    SetDefaultSearchButton(m_ui->CercaNominativo);
}

// button must be one of the three search buttons. The loop marks it as the default and unmarks the
// other two, so the look agrees with m_defaultSearch.
void TForm1::SetDefaultSearchButton(QPushButton* button)
{
    RunHandler(this, [this, button] {
        m_defaultSearch = button;
        for (QPushButton* search : {m_ui->CercaNominativo, m_ui->CercaNum, m_ui->CercaLoc}) {
            search->setDefault(search == button);
        }
    });
}

void TForm1::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    // Fitting loads a font for every size it tries: done once the window is
    // mapped, which needs none of them, and before its first paint, which
    // waits for the event loop.
    if (visible && !m_textsFitted) {
        // Done once only, as fitting makes fonts smaller and never larger. It covers the central
        // widget, so the status panels keep their size.
        FitTexts(m_ui->centralwidget);
        m_textsFitted = true;
    }
}

// Sees the events of the nine fields it was installed on before the fields do. Presses choose the
// default search; only a left-button release in HostProxy does more.
bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        // Any button; the press then goes on to the field as usual.
        if (watched == m_ui->cognome) {
            cognomeMouseActivate();
        } else if (watched == m_ui->nome) {
            nomeMouseActivate();
        } else if (watched == m_ui->citta) {
            cittaMouseActivate();
        }
        // Any field of the address panel, so that Enter runs the search being filled in.
        else if (watched == m_ui->Ind || watched == m_ui->NumCiv || watched == m_ui->Localita) {
            IndMouseActivate();
        } else if (watched == m_ui->PrefNumTel || watched == m_ui->NumTel) {
            NumTelMouseActivate();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == m_ui->HostProxy &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The event type is tested before the cast in the condition above, which is valid only for
        // mouse events.
        HostProxyClick();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A fetch under way ends first; the program cannot end in the middle of it.
    if (IsRunning()) {
        // Ignoring the event keeps the window open. The request is not remembered, so the user has
        // to close again once the fetch has ended.
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

#include "moc_UnitRubricon.cpp"
