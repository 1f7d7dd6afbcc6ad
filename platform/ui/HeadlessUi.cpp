// UI services for a process without windows.
#include "platform/ui/HeadlessUi.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include "platform/ui/Form.h"
#include "platform/ui/PixelSurface.h"

namespace brisvel::ui {

// Stands in for a windowing system by answering at once or by waiting on the clock. Message boxes
// are written out with a default answer, and dropping a carriage return only before a line feed
// leaves a lone one in the text. Timers share one queue and one clock, and they fire only inside
// DoEvents and WaitEvents, so a program that calls neither gets no ticks.
void WriteMessageBox(std::ostream& out, const std::string& Prompt, const std::string& Title,
                     MsgBoxResult answer) {
    std::string text;
    for (size_t i = 0; i < Prompt.size(); ++i) {
        if (Prompt[i] == '\r' && i + 1 < Prompt.size() && Prompt[i + 1] == '\n') continue;
        text.push_back(Prompt[i]);
    }
    if (!Title.empty()) out << Title << ": ";
    out << text << "\n[" << ResultCaption(answer) << "]\n";
    out.flush();
}

std::shared_ptr<const Picture> LoadBMPFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    auto picture = std::make_shared<Picture>();
    if (!DecodeBMP(bytes, *picture)) return nullptr;
    return picture;
}

// Milliseconds since this object was created. The steady clock keeps intervals right when the
// system time is changed.
int64_t HeadlessUi::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
}

void HeadlessUi::DoEvents() {
    if (timers_.Empty()) return;  // nothing can be due: no need to read the clock
    timers_.FireDue(NowMs());
}

void HeadlessUi::WaitEvents(int32_t maxWaitMs) {
    int64_t now = NowMs();
    // A negative wait counts as zero, so due timers still fire but nothing sleeps.
    int64_t until = now + std::max<int32_t>(maxWaitMs, 0);
    // Wakes early for the next timer: at 1000 with a wait of 50, a timer due at 1020 cuts the
    // sleep to 20. One overdue since 990 gives no sleep at all.
    if (auto due = timers_.NextDue(); due && *due < until) until = std::max(*due, now);
    if (until > now) std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
    // The clock is read again because the sleep has moved it on.
    timers_.FireDue(NowMs());
}

MsgBoxResult HeadlessUi::MsgBox(const std::string& Prompt, MsgBoxButtons Buttons, MsgBoxIcon,
                                const std::string& Title) {
    MsgBoxResult answer = DefaultAnswer(Buttons);
    WriteMessageBox(std::cerr, Prompt, Title, answer);
    return answer;
}

UiServices::TimerId HeadlessUi::StartTimer(int32_t intervalMs, std::function<void()> onTick) {
    return timers_.Start(NowMs(), intervalMs, std::move(onTick));
}

void HeadlessUi::ShowForm(Form& form, bool modal) {
    while (modal && form.Visible() && !timers_.Empty()) WaitEvents(50);
}

std::unique_ptr<DrawingSurface> HeadlessUi::CreateSurface(int32_t width, int32_t height) {
    return std::make_unique<PixelSurface>(width, height);
}

}  // namespace brisvel::ui
