#pragma once
#include <QtGlobal>
#include <optional>

// When one controller's next round of reads is due, and how long it pauses
// before connecting again after a failure. Times are passed in (ms on a
// steady clock), so the rule runs the same under a test's made-up times.
//
// Rounds are due on ticks at whole multiples of the interval on the clock,
// the same for every controller, so the rounds of a whole fleet go out
// together and are served in few passes of the event loop; a controller that
// becomes ready between ticks has its first round at once. A round that
// overruns its tick owes one round, started as soon as it ends; ticks missed
// beyond that one are dropped, so a slow controller keeps up as well as it
// can without a burst of rounds, and one whose rounds fit the interval gets
// exactly one round per interval.
class TFleetSchedule {
public:
    // Connection attempts back off, but only to a few seconds: a controller
    // that comes back is seen soon, and a fleet of dead ones costs little.
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 5000;

    explicit TFleetSchedule(int intervalMs = 1000);

    int intervalMs() const { return m_intervalMs; }
    // Applies from the tick after the last round's: the next multiple of it.
    void setIntervalMs(int ms);
    // The least pause between the end of one round and the start of the next.
    void setGapMs(int ms) { m_gapMs = ms; }

    // Connected and identified at `now`: the first round is due at once, for
    // the tick before.
    void ready(qint64 now);
    // Rounds stop until ready() again (off line, stopped).
    void halt();
    // A round starts at `now`; it stands for the latest tick not after `now`.
    void roundStarted(qint64 now);
    void roundEnded(qint64 now);
    bool roundRunning() const { return m_state == TState::Running; }
    // When the next round is due (at or before now: at once); none while a
    // round runs or the controller is not ready.
    std::optional<qint64> nextRoundAt() const;

    // A connection attempt failed: the pause before the next attempt.
    // Each failure in a row doubles the pause, up to LastRetryMs.
    int failed();
    // A connection stands: the next failure pauses FirstRetryMs again.
    void answered() { m_retryMs = FirstRetryMs; }
    // The pause the next failure will take.
    int retryPauseMs() const { return m_retryMs; }

private:
    enum class TState { Halted, Ready, Running, Waiting };

    TState m_state = TState::Halted;
    int m_intervalMs;
    // The tick of the running or last round (before the first: ready time).
    qint64 m_tick = 0;
    qint64 m_endedAt = 0;
    int m_retryMs = FirstRetryMs;
    int m_gapMs = 0;
};
