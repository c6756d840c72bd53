#pragma once

#include "ui/UnitResults.h"
#include "ui/UnitResults2.h"
#include "ui/UnitRubricon.h"

#include "scripted_http_server.h"
#include "window_test_support.h"

#include <memory>

namespace rubricon::test {

// The three windows as the program creates them, main window first and shown,
// both services pointing at a scripted server on 127.0.0.1 that has no
// replies unless a test adds some. They go in the order the program ends them.
struct ProgramWindows {
    ProgramWindows()
    {
        form1->AttachResultWindows(form2.get(), form3.get());
        form1->show();
        // Without a window manager (a bare X server) nobody else activates it.
        form1->activateWindow();
    }
    ~ProgramWindows()
    {
        form1.reset();
        form2.reset();
        form3.reset();
    }

    std::unique_ptr<WindowTestScope> scope = std::make_unique<WindowTestScope>();
    std::unique_ptr<ScriptedHttpServer> server = std::make_unique<ScriptedHttpServer>();
    std::unique_ptr<TForm1> form1 =
        std::make_unique<TForm1>(Hosts {server->HostPort(), server->HostPort()}, scope->TempFolder());
    std::unique_ptr<TForm2> form2 = std::make_unique<TForm2>();
    std::unique_ptr<TForm3> form3 = std::make_unique<TForm3>();
};

} // namespace rubricon::test
