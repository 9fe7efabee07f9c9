// Tests of the console helpers: playing times, the dated log lines, EUC-JP and the input reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "orvello2wav/Duration.h"
#include "orvello2wav/EucJp.h"
#include "orvello2wav/InputText.h"
#include "orvello2wav/Logger.h"
#include "orvello2wav/TextCheck.h"

namespace orvello {
namespace {

// Checks the helpers that turn values into console text and raw input into lines. The formatting
// tests compare results with exact strings, and the log is read through a sink that collects each
// line. The reader tests give InputText a file descriptor and go through its two steps, ReadHead
// for a bounded start and then ReadRest, looking at the reason it stopped and at the text or bytes
// it holds.
TEST(Duration, TotalTimeFormats) {
  // Times below a second stay in whole milliseconds; above it the fraction loses its trailing
  // zeros (1050 gives 1.05s), and once hours or minutes appear the smaller units stay even at
  // zero. A negative time takes one sign in front: 413 s is 6 x 60 + 53, so -6m53s.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0s"},          {1, "1ms"},           {250, "250ms"},      {999, "999ms"},
      {1000, "1s"},       {1500, "1.5s"},       {1050, "1.05s"},     {1001, "1.001s"},
      {3000, "3s"},       {59999, "59.999s"},   {60000, "1m0s"},     {62500, "1m2.5s"},
      {3600000, "1h0m0s"}, {3723000, "1h2m3s"}, {3600500, "1h0m0.5s"}, {-413000, "-6m53s"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(Duration::Format(ms), text) << ms;
}

TEST(Logger, PrefixesLocalDateAndTimeAndEndsLines) {
  std::vector<std::string> lines;
  Logger log([&lines](const std::string& s) { lines.push_back(s); });
  log.Println("inName:", "-");
  log.Print("one\ntwo\n");
  log.Print("three");
  ASSERT_EQ(lines.size(), 3u);
  const std::regex prefix(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_search(l, prefix)) << l;
  // The prefix is 20 characters: 10 of date, a space, 8 of time and a space.
  EXPECT_EQ(lines[0].substr(20), "inName: -\n");
  EXPECT_EQ(lines[1].substr(20), "one\ntwo\n") << "no second line end";
  EXPECT_EQ(lines[2].substr(20), "three\n");
}

TEST(Logger, PrefixIsTheLocalTimeOfTheClock) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  // A negative value makes mktime work out whether summer time applies, so the expected text does
  // not depend on the zone's rules.
  t.tm_isdst = -1;
  EXPECT_EQ(Logger::Prefix(std::mktime(&t)), "2024/01/02 03:04:05 ");
}

TEST(EucJp, LangSelection) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"ja_JP.eucJP", true}, {"ja_JP.EUC-JP", true}, {"ja_JP.euc-jp", false},
      {"ja_JP.UTF-8", false}, {"", false},          {nullptr, false},
  };
  for (const auto& [lang, wanted] : cases) {
    EXPECT_EQ(EucJp::Wanted(lang), wanted) << (lang ? lang : "(unset)");
  }
}

TEST(EucJp, ConvertsKatakanaAndReportsBadInput) {
  std::string out;
  std::string error;
  ASSERT_TRUE(EucJp::Convert("マクロ 'x'\n", out, error)) << error;
  EXPECT_EQ(out, "\xA5\xDE\xA5\xAF\xA5\xED 'x'\n");
  out = "kept";
  EXPECT_FALSE(EucJp::Convert("bad \xFF byte", out, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(out, "kept");
}

// The text InputText makes of data read from a file.
std::string ReadText(const std::string& data, InputText::Stop& stop) {
  std::FILE* f = tmpfile();
  std::fwrite(data.data(), 1, data.size(), f);
  // The reader takes bytes from the descriptor, past the stream's buffer, so they must be flushed
  // and the position put back to the start first.
  std::fflush(f);
  std::rewind(f);
  InputText input(fileno(f), nullptr);
  stop = input.ReadHead(TextCheck::HeadBytes);
  if (stop == InputText::Stop::End) stop = input.ReadRest();
  std::string text = input.TakeText();
  std::fclose(f);
  return text;
}

TEST(InputText, JoinsLinesWithLineFeedsWhateverTheirLength) {
  // Three times the head, so that the line begins in ReadHead and goes on through ReadRest.
  const std::string longLine(3 * TextCheck::HeadBytes, 'c');
  // One carriage return right before a line feed or the end of the data is dropped; others stay. A
  // last line without a line feed gets one, but empty data stays empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"c", "c\n"},
      {"c\nd\n", "c\nd\n"},
      {"c\r\nd\r\n", "c\nd\n"},
      {"c\r\r\n", "c\r\n"},
      {"c\r", "c\n"},
      {"\n\n", "\n\n"},
      {"a\rb\n", "a\rb\n"},
      {"a\n" + longLine + "\r\nb", "a\n" + longLine + "\nb\n"},
  };
  for (const auto& [data, text] : cases) {
    InputText::Stop stop = InputText::Stop::Error;
    EXPECT_EQ(ReadText(data, stop), text) << data.size();
    EXPECT_EQ(stop, InputText::Stop::End);
  }
}

TEST(InputText, StopsPastTheLimitAndAtTheHead) {
  InputText::Stop stop = InputText::Stop::End;
  ReadText(std::string(InputText::MaxBytes, 'c'), stop);
  EXPECT_EQ(stop, InputText::Stop::End) << "the limit itself is allowed";
  ReadText(std::string(InputText::MaxBytes + 1, 'c'), stop);
  EXPECT_EQ(stop, InputText::Stop::TooLarge);

  // An endless input: the head alone is read, then the rest up to the limit.
  const int zero = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(zero, 0);
  InputText endless(zero, nullptr);
  // End here means that the head was filled, not that the input ran out.
  EXPECT_EQ(endless.ReadHead(TextCheck::HeadBytes), InputText::Stop::End);
  EXPECT_EQ(endless.Bytes().size(), TextCheck::HeadBytes);
  EXPECT_EQ(endless.ReadRest(), InputText::Stop::TooLarge);
  EXPECT_EQ(endless.Bytes().size(), InputText::MaxBytes + 1);
  ::close(zero);
}

TEST(InputText, AnInterruptEndsTheWaitForInput) {
  std::array<int, 2> fds{};
  // The write end stays open while the reader waits; closing it would give an end of input
  // instead.
  ASSERT_EQ(::pipe(fds.data()), 0);
  int asked = 0;
  // Nothing ever comes; the second look says the program was interrupted.
  InputText input(fds[0], [&asked] { return ++asked > 1; });
  EXPECT_EQ(input.ReadHead(TextCheck::HeadBytes), InputText::Stop::Interrupted);
  EXPECT_TRUE(input.Bytes().empty());
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace orvello
