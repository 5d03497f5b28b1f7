// Fuzzes what a generator answers to the remote-control conversation: the
// reading of the item tree (GROUP replies, or TYPE, GET, DEFAULT, DESCR, CHOICE
// and ITEM replies one by one), the children it creates, replies nobody asked
// for, failed commands, and a change's answer. The input is the generator's
// answers, one after another, separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/brivelconnection.h"
#include "app/controlcommunication.h"
#include "app/controlreply.h"
#include "fuzz/fuzzcheck.h"
#include "resources/resources.h"
#include "tests/common/pagelessclient.h"
#include "toolkit/application.h"
#include "toolkit/headless.h"
#include "toolkit/status.h"
#include "toolkit/window.h"

namespace {

struct FuzzApp : sv::Application {
  void Main() override {}
};

// Answers each command with the next answer of the input. An answer that
// begins with byte 1 fails the command; one that begins with byte 2 arrives
// unasked when no command waits. Once the input is used up, commands fail.
class InputClient : public PagelessClient {
 public:
  InputClient(TTXCommNotify& n, std::vector<std::string>& answers) : PagelessClient(n), answers_(answers) {}
  TTXCommErrorCode Logon(const char*, const char*) override { return 0; }
  TTXCommErrorCode Logoff() override { return 0; }
  int16_t IsReady() override { return outstanding_ ? 0 : 1; }
  TTXCommErrorCode Generic(const char* command) override {
    // One command at a time: the conversation never sends over an awaited reply.
    Check(!outstanding_);
    Check(command && *command);
    outstanding_ = true;
    return 0;
  }
  void Poll() override {
    if (!outstanding_) {
      if (next_ < answers_.size() && !answers_[next_].empty() && answers_[next_][0] == '\x02')
        notify_->OnReply(answers_[next_++].c_str() + 1);
      return;
    }
    outstanding_ = false;
    if (next_ >= answers_.size() || (!answers_[next_].empty() && answers_[next_][0] == '\x01')) {
      ++next_;
      notify_->OnError(TTXCommTimeout);
      return;
    }
    const std::string& a = answers_[next_++];
    notify_->OnReply(a.c_str() + (!a.empty() && a[0] == '\x02' ? 1 : 0));
  }
  bool Outstanding() const { return outstanding_; }

 private:
  std::vector<std::string>& answers_;
  size_t next_ = 0;
  bool outstanding_ = false;
};

class InputConnection : public BrivelConnection {
 public:
  explicit InputConnection(std::vector<std::string>& answers) : answers_(answers) {}
  int16_t Open(sv::Window* parent, BrivelCommunication* n) override {
    if (!BrivelConnection::Open(parent, n)) return 0;
    client = new InputClient(*n, answers_);
    return 1;
  }
  int16_t Setup(sv::Window*, const BrivelList*) override { return 0; }
  int16_t IsOpen() override { return client != nullptr; }

 private:
  std::vector<std::string>& answers_;
};

class Comm : public ControlCommunication {
 public:
  using ControlCommunication::ControlCommunication;
  void Attach(BrivelConnection* c) {
    c->Open(window, this);
    connection = c;
    loggedOn = 1;
  }
};

// The tree's links hold, and it is no larger than one read may make it.
uint32_t CheckTree(const RemoteCtrlItem& root) {
  uint32_t count = 0;
  std::vector<const RemoteCtrlItem*> todo{&root};
  while (!todo.empty()) {
    const RemoteCtrlItem* item = todo.back();
    todo.pop_back();
    ++count;
    for (uint16_t i = 0; i < item->ChildCount(); ++i) {
      const RemoteCtrlItem* child = item->Child(i);
      Check(child != nullptr && child->parent == item);
      todo.push_back(child);
    }
  }
  Check(count <= ControlCommunication::kMaxReadItems + 1u);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzApp app;
  static bool once = [] {
    sv::headless::Use();
    InstallProgramResources();
    return true;
  }();
  (void)once;
  if (size == 0) return 0;
  sv::headless::ClearMessages();

  std::vector<std::string> answers;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (size_t at = 0; at <= input.size();) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    answers.push_back(input.substr(at, end - at));
    at = end + 1;
  }

  sv::WorkWindow window(nullptr, sv::WB_BORDER);
  sv::StatusBar status(&window);
  InputConnection connection(answers);
  RemoteCtrlItem root("Main", nullptr);
  {
    Comm comm(&window, &status);
    comm.Attach(&connection);
    comm.SetGroupMode(data[0] & 1);
    auto* client = static_cast<InputClient*>(connection.GetClient());

    comm.ReceiveGroup(&root);
    // Every poll answers or fails the command, so the read ends.
    for (size_t rounds = 0; comm.IsReading(); ++rounds) {
      Check(rounds <= answers.size() + 2);
      comm.Poll();
    }
    Check(!comm.IsAwaitingReply() && comm.GetCurrent() == nullptr && !client->Outstanding());
    CheckTree(root);

    // A change of the first item found: it takes the new value exactly when
    // the generator answers "Complete".
    RemoteCtrlItem* item = root.ChildCount() ? root.Child(0) : &root;
    const VTEXT old = item->value;
    const std::string wanted = old.Length() ? std::string("x") + old.Text() : "x";
    const int16_t changed = comm.SetValue(item, wanted.c_str());
    Check(changed == 0 || changed == 1);
    Check(std::string(item->value.Text()) == (changed ? wanted : std::string(old.Text())));
    if (changed) Check(IsCompleteReply(comm.GetLastReply().Text()));
  }
  CheckTree(root);
  return 0;
}
