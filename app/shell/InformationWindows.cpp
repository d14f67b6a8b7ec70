/*
 * Decides when the What's New window shows at launch, runs it modally, and keeps one credits
 * window for the object's whole life.
 */
#include "shell/InformationWindows.h"

#include "platform/UserDefaults.h"
#include "common/Prefs.h"
#include "shell/TVXCreditsWindowController.h"
#include "shell/WhatNewWindowController.h"

namespace penwick {

InformationWindows::InformationWindows(QObject* parent)
    : QObject(parent)
{
}

InformationWindows::~InformationWindows() = default;

bool InformationWindows::isWhatsNewDueAtLaunch()
{
    const auto& defaults = platform::UserDefaults::standard();
    const QVariant real = defaults.object(Prefs::WHATS_NEW_REAL_VERSION);
    // It is due when the real version is unset or differs from the recorded one: real "3" against
    // recorded "2" means it shows.
    return !real.isValid() || real.toString() != defaults.stringForKey(Prefs::WHATS_NEW_VERSION);
}

void InformationWindows::showWhatsNewAtLaunchIfDue()
{
    if (!isWhatsNewDueAtLaunch())
        return;
    showWhatsNewWindow();
    auto& defaults = platform::UserDefaults::standard();
    // This runs only after the modal window has closed; it copies the real version so the next
    // launch is not due.
    defaults.setValue(Prefs::WHATS_NEW_VERSION, defaults.object(Prefs::WHATS_NEW_REAL_VERSION));
}

void InformationWindows::showWhatsNewWindow()
{
    // Closed, it keeps nothing: its page has a process of its own, tens of megabytes.
    WhatNewWindowController controller;
    // The signal is emitted before run() so that a receiver can reach the controller while it is
    // still modal.
    emit whatsNewWindowWillRun(&controller);
    controller.run();
}

void InformationWindows::showCredits()
{
    if (!m_credits)
        m_credits = std::make_unique<TVXCreditsWindowController>();
    m_credits->showWindow();
}

} // namespace penwick
