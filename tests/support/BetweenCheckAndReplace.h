#pragma once

#include "platform/AtomicFileWriter.h"

#include <QString>

#include <atomic>
#include <functional>

namespace penwick::test {

// While alive, plays another program in the file writer's last moment: `write` runs with the
// file's path once the writer's check has passed and before the new file takes the old one's
// place (on whatever thread writes), the first `times` times only.
class BetweenCheckAndReplace {
public:
    explicit BetweenCheckAndReplace(std::function<void(const QString& path)> write, int times = 1)
    {
        platform::setSaveStepHook([this, write = std::move(write), times](platform::SaveStep step, const QString& path) {
            if (step == platform::SaveStep::Checked && m_calls++ < times && write)
                write(path);
        });
    }
    ~BetweenCheckAndReplace() { platform::setSaveStepHook({}); }
    BetweenCheckAndReplace(const BetweenCheckAndReplace&) = delete;
    BetweenCheckAndReplace& operator=(const BetweenCheckAndReplace&) = delete;
    // How many checked writes reached their replacement meanwhile.
    int calls() const { return m_calls; }

private:
    std::atomic<int> m_calls { 0 };
};

} // namespace penwick::test
