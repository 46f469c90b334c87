/*
 * Drives reading the mode, entering storage mode and leaving it against FakePedal and FakeClock.
 * Time moves only when something waits on the fake clock, so timeouts of seconds pass instantly
 * and durations can be checked exactly. Tests script the pedal's answers, then check the result
 * and the transcript from sent(). Only queries use up script entries: the fake never answers a set
 * message, and its mode changes only as the script says.
 */
#include <gtest/gtest.h>

#include <regex>

#include "fake_pedal.hpp"
#include "rc5.hpp"

namespace {

using namespace std::chrono_literals;
using storage_link::Bytes;
using storage_link::LinkError;

// In a script this is one unanswered query; as `after` it leaves the pedal mute once the script
// runs out.
constexpr std::optional<std::uint8_t> kSilent = std::nullopt;
constexpr const char* kNoResponse = "el aparato no contesta por MIDI";
constexpr const char* kBusy = "el aparato está ocupado y no entra en modo edición";

TEST(EditMode, AnswerWithinTheWindow) {
  FakeClock clock;
  FakePedal pedal(clock, rc5_config());
  pedal.script = {2};
  auto mode = storage_link::edit_mode(pedal, rc5_config(), clock);
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, std::optional<std::uint8_t>(2));
  EXPECT_EQ(pedal.sent(), "?");
}

// The window is the larger of 500 ms and the poll interval: 250 gives 500, 800 gives 800. Silence
// is a successful result holding no mode, not an error.
TEST(EditMode, SilenceWaitsHalfASecondOrThePollInterval) {
  for (auto [poll, window] : {std::pair{250ms, 500ms}, {500ms, 500ms}, {800ms, 800ms}}) {
    FakeClock clock;
    auto c = rc5_config();
    c.poll_interval = poll;
    FakePedal pedal(clock, c);
    auto mode = storage_link::edit_mode(pedal, c, clock);
    ASSERT_TRUE(mode);
    EXPECT_EQ(*mode, std::nullopt);
    EXPECT_EQ(clock.elapsed(), window) << poll.count();
  }
}

TEST(EditMode, OtherMessagesAreSkippedAndLateAnswersCount) {
  const auto c = rc5_config();
  auto noise = storage_link::set_message(c, 1);
  noise.insert(noise.end() - 1, 0x00);  // 16 bytes: not a reply
  Bytes note_on = {0x90, 0x40, 0x7F};

  FakeClock clock;
  FakePedal pedal(clock, c);
  pedal.waiting = {noise, note_on};
  pedal.script = {0};
  auto mode = storage_link::edit_mode(pedal, c, clock);
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, std::optional<std::uint8_t>(0));

  // An answer left over from an earlier request is read first, like a fresh one.
  FakePedal late(clock, c);
  // The answer to this query, 0, is queued behind the leftover 1 and stays unread.
  late.waiting = {storage_link::set_message(c, 1)};
  late.script = {0};
  mode = storage_link::edit_mode(late, c, clock);
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, std::optional<std::uint8_t>(1));
}

struct EnterCase {
  const char* what;
  std::vector<std::optional<std::uint8_t>> script;
  std::optional<std::uint8_t> after;
  int probe_finds_at;  // the probe call that finds the volume; 0: never
  std::optional<LinkError> error;
  const char* text;  // the error's message
  const char* sent;  // regular expression over FakePedal::sent()
};

// The first answer only shows that the pedal is there: =1 follows even if it was already 1, and
// the answer is not carried into the polling, so {0} then silence ends in NoResponse without a
// second =1. While polling, the last mode heard survives silence: after {0, 0} each poll sends =1
// again, and after {0, 2} the deadline gives Busy. Once 1 is heard, queries stop and only the
// probe is repeated.
TEST(EnterStorage, Scenarios) {
  const EnterCase cases[] = {
      {"from play mode", {0, 0, 1}, kSilent, 3, std::nullopt, "", R"(\? =1 \? =1 \?)"},
      {"already in storage mode still gets the set message", {1, 1}, kSilent, 1, std::nullopt, "",
       R"(\? =1 \?)"},
      {"silent query in the loop keeps no mode", {0, kSilent, 1}, kSilent, 1, std::nullopt, "",
       R"(\? =1 \? \?)"},
      {"busy until the deadline", {0}, 2, 0, LinkError{LinkError::Busy, ""}, kBusy, R"(\? =1( \?)+)"},
      {"answers the first query only", {0}, kSilent, 0, LinkError{LinkError::NoResponse, ""}, kNoResponse,
       R"(\? =1( \?)+)"},
      {"play then silence: set again at every poll", {0, 0}, kSilent, 0,
       LinkError{LinkError::NoResponse, ""}, kNoResponse, R"(\? =1( \? =1){2,})"},
      {"an unknown mode triggers nothing", {0}, 7, 0, LinkError{LinkError::NoResponse, ""}, kNoResponse,
       R"(\? =1( \?)+)"},
      {"busy, then silent: last known mode counts", {0, 2}, kSilent, 0,
       LinkError{LinkError::Busy, ""}, kBusy, R"(\? =1( \?)+)"},
      {"storage mode but no volume", {0, 1}, kSilent, 0,
       LinkError{LinkError::VolumeMissing, "BOSS RC-5"},
       "el aparato entró en modo edición pero el volumen BOSS RC-5 no apareció", R"(\? =1 \?)"},
  };
  const auto c = rc5_config();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FakeClock clock;
    FakePedal pedal(clock, c);
    pedal.script = k.script;
    pedal.after = k.after;
    int probes = 0;
    auto probe = [&]() -> std::optional<std::filesystem::path> {
      ++probes;
      if (k.probe_finds_at != 0 && probes >= k.probe_finds_at) return "/Volumes/BOSS RC-5";
      return std::nullopt;
    };
    auto result = storage_link::enter_storage(pedal, c, probe, clock);
    if (k.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *k.error);
      EXPECT_EQ(result.error().message(), k.text);
      // Gives up at the deadline, not long after it.
      EXPECT_GE(clock.elapsed(), c.timeout);
      EXPECT_LT(clock.elapsed(), c.timeout + 1s);
    } else {
      ASSERT_TRUE(result) << result.error().message();
      EXPECT_EQ(*result, "/Volumes/BOSS RC-5");
      // An exact count. In the silent-query row the first probe succeeds, so probing before the
      // pedal reports mode 1 would end that row one query early.
      EXPECT_EQ(probes, k.probe_finds_at);
    }
    EXPECT_TRUE(std::regex_match(pedal.sent(), std::regex(k.sent))) << pedal.sent();
  }
}

// The probe would find the volume here, so `probed` staying false shows that an unanswered first
// query ends the call before any set message, any probe or the 10 s timeout.
TEST(EnterStorage, NoAnswerAtAllFailsAtOnce) {
  FakeClock clock;
  const auto c = rc5_config();
  FakePedal pedal(clock, c);
  bool probed = false;
  auto result = storage_link::enter_storage(
      pedal, c, [&]() -> std::optional<std::filesystem::path> {
        probed = true;
        return "/Volumes/BOSS RC-5";
      },
      clock);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "el aparato no contesta por MIDI");
  EXPECT_EQ(pedal.sent(), "?");
  EXPECT_EQ(clock.elapsed(), 500ms);
  EXPECT_FALSE(probed);
}

// The fake records a message before failing it, so a lone ? shows that the failed query is neither
// repeated nor followed by a set message.
TEST(EnterStorage, SendFailureEndsTheOperation) {
  FakeClock clock;
  const auto c = rc5_config();
  FakePedal pedal(clock, c);
  pedal.script = {0};
  pedal.send_failure = LinkError{LinkError::Midi, "puerto cerrado"};
  auto result = storage_link::enter_storage(
      pedal, c, [] { return std::optional<std::filesystem::path>{}; }, clock);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "fallo del sistema MIDI: puerto cerrado");
  EXPECT_EQ(pedal.sent(), "?");
}

// Leaving sends =0 without asking first, and from then on only asks: in the first row the 1 read
// back brings no second =0, and the 0 after it ends the wait. At the deadline the error text is
// the same whether the pedal was mute, in storage mode or busy.
TEST(LeaveStorage, Scenarios) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::uint8_t>> script;
    std::optional<std::uint8_t> after;
    bool ok;
    const char* sent;
  };
  const Case cases[] = {
      {"back to play", {1, 0}, kSilent, true, R"(=0 \? \?)"},
      {"silent queries are waited through", {kSilent, kSilent, 0}, kSilent, true, R"(=0 \? \? \?)"},
      {"never answers", {}, kSilent, false, R"(=0( \?)+)"},
      {"stays in storage mode", {}, 1, false, R"(=0( \?)+)"},
      {"busy", {}, 2, false, R"(=0( \?)+)"},
  };
  auto c = rc5_config();
  c.timeout = 3000ms;  // as at exit
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    FakeClock clock;
    FakePedal pedal(clock, c);
    pedal.script = k.script;
    pedal.after = k.after;
    auto result = storage_link::leave_storage(pedal, c, clock);
    EXPECT_EQ(result.ok(), k.ok);
    if (!k.ok) {
      EXPECT_EQ(result.error().message(), kNoResponse);
      EXPECT_GE(clock.elapsed(), c.timeout);
      EXPECT_LT(clock.elapsed(), c.timeout + 1s);
    }
    EXPECT_TRUE(std::regex_match(pedal.sent(), std::regex(k.sent))) << pedal.sent();
  }
}

}  // namespace
