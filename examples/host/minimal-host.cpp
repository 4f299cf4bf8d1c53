// A host of the control in one file: loads libquarvel.so, creates the control, embeds its
// window, opens a problem file, asks what it shows and closes it.
//
//   minimal-host LIBRARY PROBLEM.xml
//
// It includes host/QuarvelInterfaces.h (the interfaces, their identifiers and the member table)
// and links the small rircom library of the build (strings, variants) with Qt Widgets and
// libdl; it needs nothing else of the control's code. The build makes it as
// build/examples/minimal-host (docs/host-writers.md, "Writing a host").
#include "host/QuarvelInterfaces.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

#include <dlfcn.h>

#include <cstdio>

using namespace rir::com;

namespace {

// The page the control sits in: the address relative names are read against (none here), and
// the answer to its wish to be the page's active control.
class Site final : public ComObject<IQuarvelSite> {
public:
    HRESULT GetBaseURL(BSTR* url) override
    {
        if (!url)
            return E_POINTER;
        *url = toBstr(QString());
        return S_OK;
    }
    HRESULT RequestInPlaceActivate() override { return S_OK; }

private:
    bool answers(REFIID iid) const override { return iid == IID_IQuarvelSite; }
};

int fail(const char* what, HRESULT h = S_OK)
{
    std::fprintf(stderr, "minimal-host: %s %s\n", what, h == S_OK ? "" : qPrintable(hresultText(h)));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 3)
        return fail("usage: minimal-host LIBRARY PROBLEM.xml");

    // 1. The library and its class factory (the entry point DllGetClassObject, the class id
    //    CLSID_QuarvelX).
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(dlerror());
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    if (!getClassObject)
        return fail("the library has no DllGetClassObject");
    ComPtr<IClassFactory> factory;
    if (HRESULT h = getClassObject(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid()); failed(h))
        return fail("no class factory:", h);

    // 2. The control (IQuarvel: every member as a function) and its embedding (IQuarvelEmbed).
    ComPtr<IQuarvel> control;
    if (HRESULT h = factory->CreateInstance(nullptr, IID_IQuarvel, control.putVoid()); failed(h))
        return fail("the control was not created:", h);
    auto embed = control.as<IQuarvelEmbed>(IID_IQuarvelEmbed);
    auto* site = new Site;
    embed->SetSite(site);
    site->Release(); // the control holds it now
    void* widget = nullptr;
    if (HRESULT h = embed->GetWidget(&widget); failed(h))
        return fail("the control has no window:", h);
    QMainWindow window;
    window.setCentralWidget(static_cast<QWidget*>(widget));
    window.resize(900, 600);
    window.show();

    // 3. Its members: strings go in as BSTRs the caller keeps, and come out as BSTRs the caller
    //    frees.
    int status = 0;
    QTimer::singleShot(0, &app, [&] {
        BSTR file = toBstr(QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath());
        const HRESULT loaded = control->LoadProblem(file);
        SysFreeString(file);
        BSTR type = nullptr;
        if (failed(loaded) || failed(control->get_ProblemType(&type))) {
            status = fail("the problem did not open:", loaded);
        } else {
            std::printf("ProblemType: %s\n", qPrintable(fromBstr(type)));
            SysFreeString(type);
        }
        // 4. Closing: Close stores what must be stored and destroys the control's window.
        embed->Close();
        app.quit();
    });
    app.exec();
    embed.reset();
    control.reset();
    factory.reset();
    return status;
}
