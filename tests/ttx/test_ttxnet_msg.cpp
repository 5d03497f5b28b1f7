// TTX/Net command frames byte for byte, and reply objects as their
// collectors build or refuse them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "tests/ttx/test_ttxnet_util.h"
#include "ttx/ttxnetmsg.h"

namespace {

using namespace ttxnet_test;

// Parses hex pairs separated by spaces. The format skips blanks and takes at most two hex digits,
// and %n records how far it read; %n is not counted in sscanf's return. The loop ends once sscanf
// stops returning 1, which happens at the end of the string or at a non-hex character. For "C0 30"
// it reads 0xC0 with n 2, then 0x30 from " 30" with n 3.
Bytes FromHex(const char* s) {
  Bytes out;
  unsigned v;
  int n;
  while (std::sscanf(s, " %2x%n", &v, &n) == 1) {
    out.push_back(static_cast<uint8_t>(v));
    s += n;
  }
  return out;
}

// These three frames are written out in hex instead of being built with the BER helpers, so these
// checks do not rest on the builder the other tests use.
TEST(TTXNetMessages, FramesGivenByteForByte) {
  IO_TTXReadPageCmd_NS_::OObj read;
  read.Fill(0x100, 0);
  // Both sides go through Hex so that a mismatch shows up as readable byte strings in the failure
  // message.
  EXPECT_EQ(Hex(EncodeFrame(read)),
            Hex(FromHex("C0 30 11 02 01 05 02 01 01 30 09 30 07 02 02 01 00 02 01 00 C0")));
  // A bare output object with only a type number carries no parts, like begin, cancel and commit
  // in EveryCommandFrame.
  IO_OutputObject logoff(kTTXNetLogoff);
  EXPECT_EQ(Hex(EncodeFrame(logoff)), Hex(FromHex("C0 30 08 02 01 02 02 01 01 30 00 C0")));

  TTXNetReplyGenerator gen;
  // Decode takes the BER bytes without the frame delimiters that EncodeFrame adds.
  std::unique_ptr<IO_InputObject> in(
      Decode(gen, FromHex("30 0D 02 01 11 02 01 01 30 05 30 03 02 01 00")));
  // A null cast result means the generator built nothing or built an object of another type, and
  // the ASSERT stops before the null is used.
  auto* reply = dynamic_cast<TTXReply*>(in.get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->code, 0);
}

TEST(TTXNetMessages, EveryCommandFrame) {
  TTXTransmitPage page;  // empty page, default fields
  MultiTTXTransmitPage set;
  set.Add(page);
  // emptyPage is the page part of a default page: magazine 1, a header of eight 0x15 bytes, mode 1
  // and no packets. fields holds param1 and param2 at their default -1, written as 32-bit unsigned
  // 0xFFFFFFFF, followed by a zero transmit word.
  const Bytes emptyPage = Seq({Int(1), Oct(Bytes(8, 0x15)), Int(1), Seq({})});
  const Bytes fields = Seq({Int(0xFFFFFFFFu), Int(0xFFFFFFFFu), Int(0)});

  IO_TTXLogonCmd_NS_::OObj logon;
  // The password ends in 0xC0, the SLIP frame delimiter, so the encoded frame must match Frame's
  // escaped form of it while the BER content keeps the raw byte.
  ASSERT_TRUE(logon.Fill("op", "pw\xC0"));
  IO_TTXWritePageCmd_NS_::OObj write;
  // Fill's arguments after the page appear, in the same order, as plain integers after the page
  // part in this case's expected BER.
  write.Fill(page, 0x1A0, 10, 3);
  IO_TTXWriteMultiPageCmd_NS_::OObj writeSet;
  // 0xFFFF needs three content bytes in BER, because a leading zero keeps it positive; the check
  // of Int(0xFFFF) below spells this out.
  writeSet.Fill(set, 0x8FF, 0xFFFF);
  IO_TTXReadPageCmd_NS_::OObj read;
  read.Fill(0x123, 0xFFFF);
  IO_TTXReadMultiPageCmd_NS_::OObj readSet;
  // 0x80000000 has its top bit set, so it too needs a leading zero byte to stay a positive
  // INTEGER.
  readSet.Fill(0x80000000u);
  IO_TTXDeletePageCmd_NS_::OObj delTrue, delFalse;
  delTrue.Fill(0x100, 1, true);
  delFalse.Fill(0x100, 1, false);
  IO_TTXDeleteMultiPageCmd_NS_::OObj delSet;
  delSet.Fill(0x200);
  IO_TTXIncludeMultiPageCmd_NS_::OObj include;
  include.Fill(0x300);
  IO_TTXExcludeMultiPageCmd_NS_::OObj exclude;
  exclude.Fill(0x400);
  // An object made from a type constant alone encodes as Obj(type, {}), with an empty SEQUENCE of
  // parts.
  IO_OutputObject begin(kTTXNetBeginTransaction), cancel(kTTXNetCancelTransaction),
      commit(kTTXNetCommitTransaction);
  IO_TTXGenericCmd_NS_::OObj generic, emptyGeneric;
  ASSERT_TRUE(generic.Fill("GROUP Main"));
  // An empty text is accepted and goes out as a zero-length OCTET STRING.
  ASSERT_TRUE(emptyGeneric.Fill(""));

  // Each case holds a reference to an object filled above and the BER expected for it. Frame wraps
  // that BER as the transport would, so it can be compared with EncodeFrame.
  struct Case {
    const char* what;
    IO_OutputObject& object;
    Bytes ber;
  } cases[] = {
      {"logon", logon, Obj(1, {Seq({Oct("op"), Oct("pw\xC0")})})},
      {"write page", write, Obj(3, {Seq({Seq({emptyPage, fields}), Int(0x1A0), Int(10), Int(3)})})},
      {"write page set", writeSet,
       // the sub-object holds the set's one part
       Obj(4, {Seq({Seq({Seq({Int(0xFFFFFFFFu), Int(0xFFFFFFFFu), Int(0xFFFFFFFFu),
                              Int(0xFFFFFFFFu), Seq({Seq({emptyPage, fields})})})}),
                    Int(0x8FF), Int(0xFFFF)})})},
      {"read page", read, Obj(5, {Seq({Int(0x123), Int(0xFFFF)})})},
      {"read page set", readSet, Obj(6, {Seq({Int(0x80000000u)})})},
      {"delete page, option set", delTrue, Obj(7, {Seq({Int(0x100), Int(1), Int(1)})})},
      {"delete page, option clear", delFalse, Obj(7, {Seq({Int(0x100), Int(1), Int(0)})})},
      {"delete page set", delSet, Obj(8, {Seq({Int(0x200)})})},
      {"include", include, Obj(9, {Seq({Int(0x300)})})},
      {"exclude", exclude, Obj(10, {Seq({Int(0x400)})})},
      {"begin", begin, Obj(11, {})},
      {"cancel", cancel, Obj(12, {})},
      {"commit", commit, Obj(13, {})},
      {"generic", generic, Obj(14, {Seq({Oct("GROUP Main")})})},
      {"empty generic", emptyGeneric, Obj(14, {Seq({Oct("")})})},
  };
  // The streamed name tells which command failed, since the loop itself gives no clue.
  for (auto& c : cases) EXPECT_EQ(Hex(EncodeFrame(c.object)), Hex(Frame(c.ber))) << c.what;

  // The pieces the edge cases name, spelled out.
  EXPECT_EQ(Hex(Int(0xFFFF)), "02 03 00 FF FF");
  // These checks pin the helpers themselves, so that the encoder and the builder cannot agree on a
  // shared mistake unnoticed.
  EXPECT_EQ(Hex(Oct("")), "04 00");
  EXPECT_EQ(Hex(Obj(11, {})), "30 08 02 01 0B 02 01 01 30 00");
}

// Second opinion from a public BER decoder (Debian's python3-pyasn1): the
// nesting of a page command, with its transmit page and page set as
// sub-objects, read by code that is not ours.
std::string Pyasn1Tree(const Bytes& ber) {
  // The script decodes the hex given as its argument and prints integers in decimal, octet strings
  // as # then the length then the first byte in hex, and sequences in braces. Bytes left over
  // after the first object add " rest", so trailing bytes show in the comparison.
  static const char kScript[] = R"PY(
import sys
from pyasn1.codec.ber import decoder
from pyasn1.type import univ
def show(v):
    if isinstance(v, univ.Integer): return str(int(v))
    if isinstance(v, univ.OctetString): return "#" + str(len(v)) + ":" + bytes(v)[:1].hex()
    return "{" + ",".join(show(v[i]) for i in range(len(v))) + "}"
v, rest = decoder.decode(bytes.fromhex(sys.argv[1]))
print(show(v) + (" rest" if rest else ""))
)PY";
  // bytes.fromhex wants hex without separators, so the bytes are written as lowercase pairs back
  // to back.
  std::string hex;
  char h[3];
  for (uint8_t b : ber) {
    std::snprintf(h, sizeof h, "%02x", b);
    hex += h;
  }
  // The script reaches python through an environment variable that the shell expands inside double
  // quotes, which keeps the script's own quotes and newlines out of the command line. Only the
  // hex, made of digits and letters, is pasted in.
  setenv("TTXNET_PY", kScript, 1);
  std::string out;
  // stderr is discarded. If python fails, the output is empty and the string comparison fails
  // instead of the test stopping.
  FILE* f = popen(("/usr/bin/python3 -c \"$TTXNET_PY\" " + hex + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  char buf[4096];
  // Reads until fread returns 0, so all of the output is collected however long it is.
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  pclose(f);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Undoes the SLIP framing. It drops the first and last byte, which are the delimiters; it turns
// 0xDB 0xDC into 0xC0, and 0xDB followed by any other byte into 0xDB. The i + 2 check keeps an
// escape byte just before the closing delimiter from swallowing it. For C0 01 DB DC C0 the result
// is 01 C0.
Bytes Unframed(const Bytes& frame) {
  Bytes out;
  for (size_t i = 1; i + 1 < frame.size(); ++i) {
    if (frame[i] == 0xDB && i + 2 < frame.size()) {
      out.push_back(frame[++i] == 0xDC ? 0xC0 : 0xDB);
    } else {
      out.push_back(frame[i]);
    }
  }
  return out;
}

TEST(TTXNetMessages, PageCommandsReadByAPublicDecoder) {
  struct stat st;
  // The test is skipped rather than failed where the interpreter or pyasn1 is missing; a failed
  // import gives system a non-zero status.
  if (stat("/usr/bin/python3", &st) != 0 ||
      std::system("/usr/bin/python3 -c 'import pyasn1.codec.ber.decoder' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-pyasn1 is not installed";

  TTXTransmitPage page;
  uint8_t row[40];
  // Rows 0 and 24 get 40 bytes of 0x41, which the decoder prints as #40:41.
  for (auto& b : row) b = 0x41;
  page.SetPacket(row, 0);
  page.SetPacket(row, 24);
  page.InitLinks();  // packet 27/0, after the rows
  page.param1 = 7;
  page.param2 = -2;
  page.flag = 5;
  page.value = 3;
  // The expected page part is magazine 1, the 0x15 header, mode 1, and packets 0, 24 and the 27/0
  // that InitLinks starts with 0x15. The fields follow: param1 7, param2 -2 as 4294967294, and
  // flag 5 with value 3 folded into the word 7.
  const std::string pageParts = "{{1,#8:15,1,{{0,#40:41},{24,#40:41},{27,#40:15}}},{7,4294967294,7}}";

  IO_TTXWritePageCmd_NS_::OObj write;
  write.Fill(page, 0x1A0, 0xFFFF, 3);
  // 416 is 0x1A0 and 65535 is the 0xFFFF given to Fill; the outer {3,1,...} is type 3 and the
  // structured-form flag 1.
  EXPECT_EQ(Pyasn1Tree(Unframed(EncodeFrame(write))), "{3,1,{{" + pageParts + ",416,65535,3}}}");

  MultiTTXTransmitPage set;
  ASSERT_TRUE(set.AddTransmitPage(page));
  ASSERT_TRUE(set.AddTransmitPage(page));
  // param3 -3 appears as 4294967293 and the unset set parameters as 4294967295; both subpages
  // carry the same parts.
  set.param3 = -3;
  IO_TTXWriteMultiPageCmd_NS_::OObj writeSet;
  writeSet.Fill(set, 0x100, 1);
  EXPECT_EQ(Pyasn1Tree(Unframed(EncodeFrame(writeSet))),
            "{4,1,{{{{4294967295,4294967295,4294967293,4294967295,{" + pageParts + "," + pageParts +
                "}}},256,1}}}");
}

TEST(TTXNetMessages, OverlongTextsAreNotFilled) {
  // 0x10000 bytes is one more than 16 bits can count. Each text, name or password, is refused at
  // that length, while the generic text is accepted at 0xFFFF.
  std::string big(0x10000, 'x');
  IO_TTXLogonCmd_NS_::OObj logon;
  EXPECT_FALSE(logon.Fill(big.c_str(), "pw"));
  EXPECT_FALSE(logon.Fill("op", big.c_str()));
  IO_TTXGenericCmd_NS_::OObj generic;
  EXPECT_FALSE(generic.Fill(big.c_str()));
  big.pop_back();
  EXPECT_TRUE(generic.Fill(big.c_str()));
}

// A code that fits in 16 bits, signed or unsigned, is read into int16_t by its low 16 bits: 65535
// gives -1, and 40000 gives 40000 - 65536 = -25536.
TEST(TTXNetMessages, ReplyCodes) {
  struct Case {
    Bytes code;
    bool taken;
    int16_t value;
  } cases[] = {
      // A 16-bit code written signed or unsigned is the same code.
      {Int(0), true, 0},           {Int(5), true, 5},           {Int(-1), true, -1},
      {Int(32767), true, 32767},   {Int(-32768), true, -32768}, {Int(65535), true, -1},
      {Int(32768), true, -32768},  {Int(40000), true, -25536},
      // Anything wider is refused; in particular no value wraps to 0.
      {Int(65536), false, 0},      {Int(-32769), false, 0},     {Int(0x7FFFFFFF), false, 0},
      {Int(0x100000000LL), false, 0}, {Int(0x100000005LL), false, 0}, {Int(-0x100000000LL), false, 0},
  };
  TTXNetReplyGenerator gen;
  for (const auto& c : cases) {
    // Each code is sent as the one element of the one part of a type 17 object.
    std::unique_ptr<IO_InputObject> in(Decode(gen, Obj(17, {Seq({c.code})})));
    auto* reply = dynamic_cast<TTXReply*>(in.get());
    // The ASSERT stops at the first mismatch, so a wrongly accepted code is never read through a
    // null reply.
    ASSERT_EQ(reply != nullptr, c.taken) << Hex(c.code);
    if (reply) {
      EXPECT_EQ(reply->code, c.value);
    }
  }
  // Without its code a reply says nothing: it is refused, never read as 0.
  std::unique_ptr<IO_InputObject> none(Decode(gen, Obj(17, {Seq({})})));
  EXPECT_EQ(none, nullptr);
  std::unique_ptr<IO_InputObject> noPart(Decode(gen, Obj(17, {})));
  EXPECT_EQ(noPart, nullptr);
  // The flat form carries the same code.
  std::unique_ptr<IO_InputObject> flat(Decode(gen, Seq({Int(17), Int(0), Seq({Int(13)})})));
  ASSERT_NE(dynamic_cast<TTXReply*>(flat.get()), nullptr);
  EXPECT_EQ(static_cast<TTXReply*>(flat.get())->code, 13);
}

TEST(TTXNetMessages, GenericReplyTexts) {
  TTXNetReplyGenerator gen;
  // Returns the reply text, or an empty string when no generic reply came back. *taken tells these
  // two apart, since an empty text is a valid reply.
  auto text = [&](const Bytes& ber, bool* taken) {
    std::unique_ptr<IO_InputObject> in(Decode(gen, ber));
    auto* r = dynamic_cast<TTXGenericReply*>(in.get());
    *taken = r != nullptr;
    return r ? std::string(r->text.Text(), r->text.Length()) : std::string();
  };
  bool taken;
  EXPECT_EQ(text(Obj(18, {Seq({Oct("Complete")})}), &taken), "Complete");
  EXPECT_TRUE(taken);
  EXPECT_EQ(text(Obj(18, {Seq({Oct("")})}), &taken), "");
  EXPECT_TRUE(taken);
  // A generic reply with no text element is accepted as an empty text, unlike a reply without its
  // code in ReplyCodes.
  EXPECT_EQ(text(Obj(18, {Seq({})}), &taken), "");
  EXPECT_TRUE(taken);
  // 65527 bytes is the longest text accepted; 65528 and 65535 are refused.
  EXPECT_EQ(text(Obj(18, {Seq({Oct(65527, 'a')})}), &taken).size(), 65527u);
  EXPECT_TRUE(taken);
  for (size_t n : {65528u, 65535u}) {
    text(Obj(18, {Seq({Oct(n, 'a')})}), &taken);
    EXPECT_FALSE(taken) << n;
  }
}

TEST(TTXNetMessages, PageReplies) {
  TTXNetReplyGenerator gen;
  Bytes row(40, 0x20);
  // A page part for magazine 2 with one 40-byte row of spaces at row 4.
  Bytes pagePart = Seq({Int(2), Oct(Bytes(8, 0x15)), Int(1), Seq({Seq({Int(4), Oct(row)})})});
  // The fields 5, 6, 7 give param1 5 and param2 6, and the word 7 splits into flag 1 and value 3.
  // The reply-level param1 and param4 are absent and read as -1.
  std::unique_ptr<IO_InputObject> in(Decode(gen, Obj(15, {pagePart, Seq({Int(5), Int(6), Int(7)})})));
  auto* reply = dynamic_cast<TTXPageReply*>(in.get());
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->param1, -1);
  EXPECT_EQ(reply->param4, -1);
  ASSERT_EQ(reply->Count(), 1);
  const TTXTransmitPage* p = reply->TransmitPage(0);
  EXPECT_EQ(p->Magazine(), 2);
  EXPECT_TRUE(p->HasPacket(4));
  EXPECT_EQ(p->param1, 5);
  EXPECT_EQ(p->param2, 6);
  EXPECT_EQ(p->flag, 1);
  EXPECT_EQ(p->value, 3);

  // A page reply without packets is an empty subpage.
  std::unique_ptr<IO_InputObject> empty(Decode(gen, Obj(15, {})));
  auto* e = dynamic_cast<TTXPageReply*>(empty.get());
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->Count(), 1);
  EXPECT_EQ(e->TransmitPage(0)->param1, -1);

  Bytes sub = Seq({pagePart, Seq({Int(1), Int(2), Int(0)})});
  // The set part holds the four set parameters 9, 8, 7, 6 and then a SEQUENCE of subpages, each a
  // page part with its fields.
  std::unique_ptr<IO_InputObject> set(
      Decode(gen, Obj(16, {Seq({Int(9), Int(8), Int(7), Int(6), Seq({sub, sub})})})));
  auto* s = dynamic_cast<MultiTTXPageReply*>(set.get());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Count(), 2);
  EXPECT_EQ(s->param1, 9);
  EXPECT_EQ(s->param4, 6);

  // The flat form, where a part's elements stand in one row, reads the same.
  Bytes flatPage = Cat({Int(2), Oct(Bytes(8, 0x15)), Int(1), Seq({Seq({Int(4), Oct(row)})})});
  Bytes flatFields = Cat({Int(5), Int(6), Int(7)});
  std::unique_ptr<IO_InputObject> flat(
      Decode(gen, Seq({Int(15), Int(0), Tlv(0x30, Cat({flatPage, flatFields}))})));
  auto* f = dynamic_cast<TTXPageReply*>(flat.get());
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->TransmitPage(0)->HasPacket(4));
  EXPECT_EQ(f->TransmitPage(0)->value, 3);
  std::unique_ptr<IO_InputObject> flatSet(Decode(
      gen, Seq({Int(16), Int(0),
                Tlv(0x30, Cat({Int(9), Int(8), Int(7), Int(6),
                               Seq({Tlv(0x30, Cat({flatPage, flatFields})),
                                    Tlv(0x30, Cat({flatPage, flatFields}))})}))})));
  auto* fs = dynamic_cast<MultiTTXPageReply*>(flatSet.get());
  ASSERT_NE(fs, nullptr);
  EXPECT_EQ(fs->Count(), 2);
  EXPECT_EQ(fs->TransmitPage(1)->param2, 6);

  // A broken row in a reply refuses it.
  Bytes badPart = Seq({Int(2), Oct(Bytes(8, 0x15)), Int(1), Seq({Seq({Int(40), Oct(row)})})});
  std::unique_ptr<IO_InputObject> bad(Decode(gen, Obj(15, {badPart})));
  EXPECT_EQ(bad, nullptr);
  // Types outside 15-18 are unknown to the client.
  for (uint16_t t : {1, 14, 19, 99}) {
    std::unique_ptr<IO_InputObject> other(Decode(gen, Obj(t, {Seq({Int(0)})})));
    EXPECT_EQ(other, nullptr) << t;
  }
}

// Codes without a text of their own, such as 14, 16 and negative codes, get the unknown-reply
// text.
TEST(TTXNetMessages, ReplyTexts) {
  struct Case {
    int16_t code;
    const char* text;
  } cases[] = {
      {0, "TTX/Net: Command successfully executed"},
      {1, "TTX/Net: Unauthorised access"},
      {2, "TTX/Net: Out of memory"},
      {3, "TTX/Net: Unknown command"},
      {4, "TTX/Net: Invalid parameter"},
      {5, "TTX/Net: Not logged on"},
      {6, "TTX/Net: Not a valid page number"},
      {7, "TTX/Net: Not a valid subpage number"},
      {8, "TTX/Net: User name expected"},
      {9, "TTX/Net: Password expected"},
      {10, "TTX/Net: Page doesn't exist"},
      {11, "TTX/Net: Empty transaction executed"},
      {12, "TTX/Net: Command not supported"},
      {13, "TTX/Net: Transaction has been cancelled"},
      {14, "TTX/Net: Unknown/New reply from server"},
      {15, "TTX/Net: Queue for interrupted pages is full"},
      {16, "TTX/Net: Unknown/New reply from server"},
      {99, "TTX/Net: Internal error"},
      {-1, "TTX/Net: Unknown/New reply from server"},
      {INT16_MIN, "TTX/Net: Unknown/New reply from server"},
  };
  for (const auto& c : cases) EXPECT_STREQ(TTXNetReplyText(c.code), c.text) << c.code;
}

}  // namespace
