// Serial side of the test generator: command lines in, answer lines and the
// rows of pages out, through its own serial link.
#include "tools/testgen/serialgenerator.h"

#include <cstring>

namespace testgen {

SerialGenerator::SerialGenerator(ControlTree& tree, PageStore& pages) : commands_(tree, pages) {
  link_.onText = [this](const std::string& text) { Line(text); };
  link_.onRow = [this](const serialwire::Packet& row) { Row(row); };
}

void SerialGenerator::RefuseWith(const std::string& text) {
  refuseWith_ = text;
  link_.Next({SerialFault::WithholdAck});
}

void SerialGenerator::Line(const std::string& text) {
  received_.push_back(text);
  awaitingPage_ = false;  // a line instead of the rest of a page drops it
  if (!refuseWith_.empty()) {  // its ACK was withheld
    link_.SendText(refuseWith_);
    refuseWith_.clear();
    return;
  }
  // The refused line is not carried out; a WRITE still takes its page first.
  if (!answerWith_.empty() && text.rfind("WRITE ", 0) != 0) {
    link_.SendText(answerWith_);
    answerWith_.clear();
    return;
  }
  SerialCommands::Answer a = commands_.Line(text);
  if (a.awaitPage) {
    awaitingPage_ = true;
    page_.Clear();
    page_.SetRowCodingMode(TTXRowOddParity);  // rows arrive with their parity
    return;
  }
  if (a.sendPage && !readWithoutPage_) SendPage(a.page);
  if (a.sendPage) readWithoutPage_ = false;
  link_.SendText(a.text);
}

void SerialGenerator::Row(const serialwire::Packet& row) {
  if (!awaitingPage_) return;  // nobody asked for it
  if (row.rowByte & 0x20) page_.SetRowCodingMode(TTXRow8Bit);
  page_.SetPacket(row.data, static_cast<uint16_t>(row.rowByte & 0x1F));
  if (!row.last) return;
  awaitingPage_ = false;
  if (!answerWith_.empty()) {  // the page is taken, and refused
    link_.SendText(answerWith_);
    answerWith_.clear();
    return;
  }
  link_.SendText(commands_.Written(page_));
}

void SerialGenerator::SendPage(const TTXPacketPage& page) {
  SeqPacketIterator it(&page);
  if (!it.IsValid()) {
    uint8_t blank[40];
    std::memset(blank, ' ', sizeof blank);
    link_.SendRow(0, blank, true);  // a page always travels with a row 0
    return;
  }
  while (it.IsValid()) {
    int16_t row = it.Row();
    const uint8_t* data = it.Data();
    it.Next();
    uint8_t rowByte = static_cast<uint8_t>(row);
    if (page.RowCodingMode() == TTXRow8Bit && row > 0) rowByte |= 0x20;
    link_.SendRow(rowByte, data, !it.IsValid());
  }
}

}  // namespace testgen
