/*
 * Checks how printer status bytes are sorted and how printed items are broken into lines. The
 * channel is shared by the whole program, so the fixture resets it and puts a capturing printer in
 * place before each line-breaking test, which then compares the exact bytes sent. The status tests
 * need no fixture, since they pass values straight to the conversions.
 */
#include "printing/channel.h"

#include <gtest/gtest.h>

#include "platform/printer.h"

namespace printing {
namespace {

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetChannel();
    platform::SetPrinter(&printer);
  }
  // The fixture owns the printer, so it is detached before that member is destroyed.
  void TearDown() override { platform::SetPrinter(nullptr); }
  platform::CapturePrinter printer;
};

TEST(PrinterStatusTest, ClassifiesBiosStatusBytes) {
  struct Case {
    std::uint8_t byte;
    std::int16_t outcome;
  };
  // 13h and 14h sit on either side of the paper limit; B0h lies above it but has bit 7 set.
  const Case cases[] = {
      {0x90, kPrinterReady},      {0x80, kPrinterReady},   {0xB0, kPrinterReady},
      {0x10, kPrinterNotReady},   {0x00, kPrinterNotReady}, {0x13, kPrinterNotReady},
      {0x30, kPrinterOutOfPaper}, {0x18, kPrinterOutOfPaper}, {0x14, kPrinterOutOfPaper},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyPrinterStatus(c.byte), c.outcome) << std::hex << int(c.byte);
}

TEST(PrinterStatusTest, ParsesForcedStatusInDecimalAndHex) {
  std::uint8_t value = 0;
  EXPECT_TRUE(platform::ParseStatusByte("16", value));
  EXPECT_EQ(value, 16);
  EXPECT_TRUE(platform::ParseStatusByte("0x30", value));
  EXPECT_EQ(value, 0x30);
  EXPECT_FALSE(platform::ParseStatusByte("256", value));
  EXPECT_FALSE(platform::ParseStatusByte("0x", value));
  EXPECT_FALSE(platform::ParseStatusByte("12a", value));
}

TEST(PrinterStatusTest, LinuxPortStatusBecomesBiosByte) {
  // Not busy, selected, no error, no acknowledge pending: ready.
  EXPECT_EQ(platform::StatusFromLpStatus(0x80 | 0x10 | 0x08 | 0x40), 0x90);
  // Busy and paper out, error line low: out of paper and I/O error.
  EXPECT_EQ(platform::StatusFromLpStatus(0x20 | 0x40), 0x28);
}

TEST_F(ChannelTest, BreaksItemsThatRunPastTheLineWidth) {
  SetLineWidth(10);
  PrintItem("abcdef");
  PrintItem("ghijk");      // would reach column 11: starts a new line
  PrintItem("0123456789");  // would run past: new line, then fits exactly
  // The full line left the column at 11 with no line end sent; ten held plus one exceeds 10, so
  // the break comes now.
  PrintItem("x");
  PrintLineEnd();
  PrintItemLine(std::string(23, 'z'));  // broken after every 10 characters
  EXPECT_EQ(printer.bytes,
            "abcdef\r\nghijk\r\n0123456789\r\nx\r\n"
            "zzzzzzzzzz\r\nzzzzzzzzzz\r\nzzz\r\n");
}

TEST_F(ChannelTest, CarriageReturnResetsTheColumn) {
  SetLineWidth(10);
  PrintItem("12345678");
  PrintItem("\r");
  // Fits only because the carriage return reset the column; otherwise 8 + 8 would pass 10 and
  // force a line end.
  PrintItem("abcdefgh");
  PrintFormFeed();
  EXPECT_EQ(printer.bytes, "12345678\rabcdefgh\f");
  EXPECT_EQ(TheChannel().column, 9);
}

TEST_F(ChannelTest, WidthOfZeroOrLessCountsAsEighty) {
  SetLineWidth(0);
  EXPECT_EQ(TheChannel().width, 80);
  SetLineWidth(-5);
  EXPECT_EQ(TheChannel().width, 80);
}

}  // namespace
}  // namespace printing
