#pragma once

// Dialogs that answer from a script instead of a person, and remember what they were asked.
#include "TestSupport.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QPrinter>

#include <deque>
#include <functional>

namespace penwick::test {

class RecordingDialogs : public platform::Dialogs {
public:
    RecordingDialogs() { platform::Dialogs::setCurrent(this); }
    ~RecordingDialogs() override { platform::Dialogs::setCurrent(nullptr); }

    std::optional<QString> runSavePanel(QWidget*, platform::SavePanelOptions& options) override
    {
        savePanels.append(options);
        if (!checkBoxAnswers.empty()) {
            options.accessoryCheckBoxState = checkBoxAnswers.front();
            checkBoxAnswers.pop_front();
        }
        if (savePanelAnswers.empty())
            return std::nullopt;
        auto answer = savePanelAnswers.front();
        savePanelAnswers.pop_front();
        return answer;
    }
    QStringList runOpenPanel(QWidget*, platform::OpenPanelOptions& options) override
    {
        openPanels.append(options);
        return {};
    }
    int runModalAlert(QWidget*, const platform::AlertSpec& alert) override
    {
        alerts.append(alert);
        if (whileAlertShows)
            whileAlertShows(alert);
        if (alertAnswers.empty())
            return pressReturn ? alert.defaultButton.value_or(0) : 0;
        const int answer = alertAnswers.front();
        alertAnswers.pop_front();
        // A button that joins the alert later is pressed once it is there; when it never comes,
        // the person dismisses the alert.
        if (answer >= alert.buttons.size() && alert.laterButton.isValid()) {
            test::waitUntil([&] { return alert.laterButton.isFinished(); });
            if (!platform::laterButtonTitle(alert))
                return alert.cancelButton.value_or(0);
        }
        return answer;
    }
    QWidget* beginSheetAlert(QWidget*, const platform::AlertSpec& alert, AlertHandler onEnd) override
    {
        alerts.append(alert);
        pendingSheets.append(std::move(onEnd));
        return nullptr;
    }

    bool runPrintPanel(QWidget*, QPrinter* printer) override
    {
        printPanels.append(printer);
        if (printPanelAnswers.empty())
            return false;
        const bool answer = printPanelAnswers.front();
        printPanelAnswers.pop_front();
        // The person chose "Print to File".
        if (answer && !printToFile.isEmpty()) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(printToFile);
        }
        return answer;
    }

    QList<platform::SavePanelOptions> savePanels;
    QList<QPrinter*> printPanels;
    QList<platform::OpenPanelOptions> openPanels;
    QList<platform::AlertSpec> alerts;
    // Called as each modal alert shows, before it is answered.
    std::function<void(const platform::AlertSpec&)> whileAlertShows;
    QList<AlertHandler> pendingSheets;
    std::deque<std::optional<QString>> savePanelAnswers;
    std::deque<int> alertAnswers;
    // With no answer queued, a modal alert is answered with its default button, as Return does.
    bool pressReturn = false;
    // The state each save panel leaves its check box in (none: unchanged).
    std::deque<bool> checkBoxAnswers;
    std::deque<bool> printPanelAnswers;
    // Where an accepted print panel sends the job (empty: the printer as it was).
    QString printToFile;
};

} // namespace penwick::test
