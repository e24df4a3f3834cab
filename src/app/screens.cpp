#include "screens.h"

#include <QPointer>
#include <QStatusBar>

#include "admin/frmauditlog.h"
#include "admin/frmmasterlist.h"
#include "admin/frmscalesetting.h"
#include "devices/devicehub.h"
#include "devices/frmdevices.h"
#include "admin/frmsetting.h"
#include "admin/frmusers.h"
#include "admin/frmverifyrecord.h"
#include "common/clock.h"
#include "reports/officeexport.h"
#include "reports/forms/frmreports.h"
#include "review/frmfind.h"
#include "shell/frmidentity.h"
#include "shell/frmmain.h"
#include "shell/screencontext.h"
#include "shell/sitebackup.h"
#include "supervision/frmdashboard.h"
#include "supervision/frmreview.h"
#include "supervision/frmreviewrules.h"
#include "weighing/first/frmfristweight.h"
#include "weighing/second/frmselectcar.h"
#include "weighing/second/frmsocandweight.h"

namespace wb {

void registerScreens(FrmMain& main, const ScreenContext& context) {
    // A ticket the office export could not write is said, never asked about.
    OfficeExport::setStatusSink([m = QPointer<FrmMain>(&main)](const QString& text) {
        if (m) m->statusBar()->showMessage(text, 15000);
    });
    // Child windows: an open one comes to the front instead of a copy.
    // Reports: a child window, opened from the start screen's tile.
    static Clock clock;
    main.setOpener("Image6", [context](FrmMain& m) {
        m.openChild("FrmReports", [&] { return new FrmReports(context.db, context.session, context.prompter, clock); });
    });
    main.setOpener("Image1", [context](FrmMain& m) {
        m.openChild(QStringLiteral("FrmFristWeight"), [&] {
            auto* w = new FrmFristWeight(context);
            QObject::connect(w, &FrmFristWeight::secondWeighingRequested, &m,
                             [&m] { m.open(QStringLiteral("Image2")); });
            QObject::connect(w, &FrmFristWeight::statusMessage, &m,
                             [&m](const QString& text) { m.statusBar()->showMessage(text, 15000); });
            w->load();
            return w;
        });
    });
    // The second weighing starts at the pending vehicle picker, an ordinary
    // window from the start tile and the first weighing screen alike; the
    // screen is shown already loaded with the chosen vehicle.
    main.setOpener("Image2", [context](FrmMain& m) {
        FrmSelectCar::openOver(context, &m, [context, &m](const QString& car) {
            auto* open = static_cast<FrmSocandWeight*>(m.findChild(QStringLiteral("FrmSocandWeight")));
            if (open) {
                open->SelectCar(car);
            }
            m.openChild(QStringLiteral("FrmSocandWeight"), [&] {
                auto* w = new FrmSocandWeight(context);
                QObject::connect(w, &FrmSocandWeight::firstWeighingRequested, &m,
                                 [&m] { m.open(QStringLiteral("Image1")); });
                QObject::connect(w, &FrmSocandWeight::statusMessage, &m,
                                 [&m](const QString& text) { m.statusBar()->showMessage(text, 15000); });
                w->load();
                w->SelectCar(car);
                return w;
            });
        });
    });
    main.setOpener("Image4", [context](FrmMain& m) {
        m.openChild(QStringLiteral("FrmFind"), [&] {
            auto* w = new FrmFind(context);
            w->load();
            return w;
        });
    });
    // Administration: modal dialogs over the main window.
    main.setOpener("Setting", [context](FrmMain& m) {
        FrmScaleSetting d(context, &m);
        d.load();
        d.exec();
    });
    main.setOpener("MDevices", [context](FrmMain& m) {
        devices::FrmDevices d(context, &m);
        if (d.load() && d.exec() == QDialog::Accepted) devices::DeviceHub::resetAll();  // the next screen starts them anew
    });
    // The main window re-reads the company names after this opener returns.
    main.setOpener("PSetting", [context](FrmMain& m) {
        FrmSetting d(context, &m);
        d.load();
        d.exec();
    });
    main.setOpener("MUsers", [context](FrmMain& m) {
        FrmUsers d(context, &m);
        d.load();
        d.exec();
    });
    main.setOpener("MAuditLog", [context](FrmMain& m) {
        FrmAuditLog d(context, &m);
        d.load();
        d.exec();
    });
    // The check runs in the background: weighing goes on while it reads.
    main.setOpener("MVerifyRecord", [context](FrmMain& m) {
        if (auto* open = static_cast<QObject&>(m).findChild<FrmVerifyRecord*>(QStringLiteral("FrmVerifyRecord"))) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* d = new FrmVerifyRecord(context, &m);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setModal(false);
        d->load();
        d->show();
    });
    // The dashboard stays open beside the weighing screens and reads again by itself.
    main.setOpener("MDashboard", [context](FrmMain& m) {
        if (auto* open = static_cast<QObject&>(m).findChild<supervision::FrmDashboard*>(QStringLiteral("FrmDashboard"))) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* d = new supervision::FrmDashboard(context, &m);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setModal(false);
        d->load();
        d->show();
    });
    main.setOpener("MRules", [context](FrmMain& m) {
        supervision::FrmReviewRules d(context, &m);
        if (d.load()) d.exec();
    });
    // The queue stays open beside the weighing screens.
    main.setOpener("MReview", [context](FrmMain& m) {
        if (auto* open = static_cast<QObject&>(m).findChild<supervision::FrmReview*>(QStringLiteral("FrmReview"))) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* d = new supervision::FrmReview(context, &m);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->setModal(false);
        if (!d->load()) {
            delete d;
            return;
        }
        d->show();
    });
    main.setOpener("MIdentity", [context](FrmMain& m) {
        FrmIdentity d(context, &m);
        d.load();
        d.exec();
    });
    main.setOpener("MBackup", [context](FrmMain& m) {
        SiteBackup backup(context.db, context.session, context.prompter);
        backup.setStatus([&m](const QString& text) { m.showWork(text); });
        backup.runNow(QDateTime::currentDateTime());
    });
    for (const MasterList& list : MasterList::all()) {
        main.setOpener(QString::fromLatin1(list.menuEntry), [context, &list](FrmMain& m) {
            FrmMasterList d(list, context, &m);
            d.load();
            d.exec();
        });
    }
}

}  // namespace wb
