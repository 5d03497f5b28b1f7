// The test generator's serial side as a whole: its serial link on a
// pseudo-terminal carrying the generator's command lines, answered from the
// control tree and the page store that the TTX/Net side shares. Pages are
// written and read row by row, each row under its own ACK, as a generator
// does. Polled like TTXNetServer.
#pragma once

#include <string>
#include <vector>

#include "tools/testgen/seriallink.h"
#include "tools/testgen/serialcommands.h"

namespace testgen {

class SerialGenerator {
 public:
  // Neither is owned; both must outlive the generator.
  SerialGenerator(ControlTree& tree, PageStore& pages);

  // Creates the pseudo-terminal pair; DevicePath is what the program opens.
  bool Open() { return link_.Open(); }
  const std::string& DevicePath() const { return link_.DevicePath(); }
  // The generator goes away: the program's side of the line hangs up.
  void HangUp() { link_.HangUp(); }
  void SetCredentials(const std::string& user, const std::string& password) {
    commands_.SetCredentials(user, password);
  }

  void Poll() { link_.Poll(); }
  std::vector<SerialLink::WaitFor> Waits() const { return link_.Waits(); }
  int32_t NextTimeout() const { return link_.NextTimeout(); }

  // Link faults (see SerialLink::Next).
  void Next(SerialMisbehaviour m) { link_.Next(m); }
  // The next READ is answered with success and sends no page.
  void ReadWithoutPage() { readWithoutPage_ = true; }
  // The next command line is answered with this text, whatever it asked (a
  // WRITE once its page has come, which is then not stored).
  void AnswerWith(const std::string& text) { answerWith_ = text; }
  // The next command line gets this text instead of its ACK.
  void RefuseWith(const std::string& text);

  // Every command line received, in order.
  const std::vector<std::string>& Received() const { return received_; }
  SerialLink& Link() { return link_; }
  SerialCommands& Commands() { return commands_; }

 private:
  void Line(const std::string& text);
  void Row(const serialwire::Packet& row);
  // Queues the page's packets in transmission order, the last one marked.
  void SendPage(const TTXPacketPage& page);

  SerialLink link_;
  SerialCommands commands_;
  std::vector<std::string> received_;
  bool awaitingPage_ = false;
  TTXPacketPage page_;  // the page of a WRITE, as its rows come in
  bool readWithoutPage_ = false;
  std::string answerWith_;
  std::string refuseWith_;
};

}  // namespace testgen
