// The test generator's command lines on its serial side: LOGON, LOGOFF,
// WRITE, READ, DELETE, INCLUDE and EXCLUDE answered from the page store that
// its TTX/Net side shares, any other line from the control tree. Knows
// nothing of packets: the serial generator carries what it decides.
#pragma once

#include <cstdint>
#include <string>

#include "tools/testgen/controltree.h"
#include "tools/testgen/pagestore.h"
#include "ttx/ttxtransmitpage.h"

namespace testgen {

// The answer words of the serial generator.
extern const char kSerialComplete[];         // "... complete"
extern const char kSerialPleaseLogOn[];      // "Please log on"
extern const char kSerialAccessDenied[];     // wrong user name or password
extern const char kSerialNoPage[];           // "Page does not exist"
extern const char kSerialNoSubpage[];        // "Subpage does not exist"
extern const char kSerialAlreadyIncluded[];  // "Page already included"
extern const char kSerialAlreadyExcluded[];  // "Page already excluded"
extern const char kSerialBadLine[];          // a page command it cannot read
extern const char kSerialTooLong[];          // a reply longer than one text

// The longest answer line: one text packet.
constexpr size_t kSerialTextMax = 40;

class SerialCommands {
 public:
  // Neither is owned; both must outlive this object.
  SerialCommands(ControlTree& tree, PageStore& pages) : tree_(&tree), pages_(&pages) {}

  void SetCredentials(const std::string& user, const std::string& password);

  struct Answer {
    // The answer line; for a WRITE that was taken, the line that follows the page.
    std::string text;
    // WRITE taken: the page's rows come next, then Written gives the line.
    bool awaitPage = false;
    // READ of a stored subpage: sent row by row before the line.
    bool sendPage = false;
    TTXTransmitPage page;
  };

  // Answers one command line. A reply longer than one text becomes
  // kSerialTooLong.
  Answer Line(const std::string& line);
  // Stores the page of the WRITE line answered last with awaitPage; the answer line.
  std::string Written(const TTXPacketPage& page);

  bool LoggedOn() const { return loggedOn_; }

 private:
  Answer Page(const std::string& keyword, const std::string& rest);

  ControlTree* tree_;
  PageStore* pages_;
  std::string user_ = "operator", password_ = "secret";
  bool loggedOn_ = false;
  // The WRITE line waiting for its page.
  uint32_t writeNumber_ = 0;
  uint16_t writeSubpage_ = 0;
  bool writeInclude_ = false;
};

}  // namespace testgen
