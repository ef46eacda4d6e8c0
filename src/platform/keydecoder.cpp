// Terminal input decoding: escape sequences, UTF-8, paste and mouse reports.
#include "platform/keydecoder.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/utf8.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1b';
// An escape string (OSC) longer than this is not a reply we could use.
constexpr std::size_t kMaxPending = 4096;

enum Modifier : int { kShift = 1, kAlt = 2, kCtrl = 4 };

// A decoded key before its modifiers: the plain scan code and how the
// modifiers change it.
enum class KeyKind { kCursor, kFunction, kOther };

struct BaseKey {
  std::uint8_t scan;
  KeyKind kind;
};

// Ctrl forms of the cursor keys: plain scan, Ctrl scan.
constexpr std::array<std::array<std::uint8_t, 2>, 6> kCtrlCursor = {{
    {75, 115}, {77, 116}, {79, 117}, {81, 118}, {71, 119}, {73, 132},
}};

std::string Extended(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// The scan code of a function key with modifiers: F1-F10 are 59-68,
// Shift 84-93, Ctrl 94-103, Alt 104-113; F11 and F12 are 133/134, Shift
// 135/136, Ctrl 137/138, Alt 139/140.
int FunctionScan(int scan, int mods) {
  if (scan >= 133) {
    if (mods & kCtrl) return scan + 4;
    if (mods & kAlt) return scan + 6;
    if (mods & kShift) return scan + 2;
    return scan;
  }
  if (mods & kCtrl) return scan + 35;
  if (mods & kAlt) return scan + 45;
  if (mods & kShift) return scan + 25;
  return scan;
}

int CursorScan(int scan, int mods) {
  if (!(mods & kCtrl)) return scan;
  for (const auto& pair : kCtrlCursor) {
    if (pair[0] == scan) return pair[1];
  }
  return scan;
}

std::string KeyWithModifiers(BaseKey key, int mods) {
  switch (key.kind) {
    case KeyKind::kFunction: return Extended(FunctionScan(key.scan, mods));
    case KeyKind::kCursor: return Extended(CursorScan(key.scan, mods));
    case KeyKind::kOther: break;
  }
  return Extended(key.scan);
}

// Keys of the "ESC [ n ~" form by n; scan 0 = none.
BaseKey TildeKey(int n) {
  switch (n) {
    case 1: case 7: return {71, KeyKind::kCursor};   // Home (VT220, rxvt)
    case 2: return {82, KeyKind::kCursor};           // Ins
    case 3: return {83, KeyKind::kCursor};           // Del
    case 4: case 8: return {79, KeyKind::kCursor};   // End
    case 5: return {73, KeyKind::kCursor};           // PgUp
    case 6: return {81, KeyKind::kCursor};           // PgDn
    case 11: case 12: case 13: case 14: case 15:     // F1-F5 (rxvt, VT220)
      return {static_cast<std::uint8_t>(59 + n - 11), KeyKind::kFunction};
    case 17: case 18: case 19: case 20: case 21:     // F6-F10
      return {static_cast<std::uint8_t>(64 + n - 17), KeyKind::kFunction};
    case 23: return {133, KeyKind::kFunction};       // F11
    case 24: return {134, KeyKind::kFunction};       // F12
    default: return {0, KeyKind::kOther};
  }
}

// Keys ending in a letter (CSI or SS3) by that letter; scan 0 = none.
BaseKey LetterKey(char final) {
  switch (final) {
    case 'A': return {72, KeyKind::kCursor};
    case 'B': return {80, KeyKind::kCursor};
    case 'C': return {77, KeyKind::kCursor};
    case 'D': return {75, KeyKind::kCursor};
    case 'H': return {71, KeyKind::kCursor};
    case 'F': return {79, KeyKind::kCursor};
    case 'P': return {59, KeyKind::kFunction};
    case 'Q': return {60, KeyKind::kFunction};
    case 'R': return {61, KeyKind::kFunction};
    case 'S': return {62, KeyKind::kFunction};
    case 'Z': return {15, KeyKind::kOther};          // Shift+Tab
    default: return {0, KeyKind::kOther};
  }
}

// rxvt's shifted arrows are CSI a-d and its Ctrl arrows SS3 a-d.
BaseKey RxvtArrow(char final) {
  return final >= 'a' && final <= 'd' ? LetterKey(static_cast<char>(final - 'a' + 'A')) : BaseKey{0, KeyKind::kOther};
}

// The keypad in application mode (SS3 j-y, SS3 M): its character.
int KeypadChar(char final) {
  constexpr std::string_view kPad = "*+,-./0123456789";  // SS3 j..y
  if (final >= 'j' && final <= 'y') return kPad[static_cast<std::size_t>(final - 'j')];
  if (final == 'M') return '\r';
  return -1;
}

// The Alt form of the key typed after ESC: letters and digits have one.
int AltScan(char ch) {
  if (const int scan = keys::AltLetterScan(ch); scan != 0) return scan;
  if (ch >= '1' && ch <= '9') return 120 + (ch - '1');
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

struct Csi {
  std::vector<int> params;  // missing parameters are 0
  char prefix = 0;          // a private marker: '<', '?', '>', '='
  char final = 0;
};

class Decoder {
 public:
  Decoder(KeyDecoder& state, DecodedInput& out) : s_(state), out_(out) {}

  // Decodes buf from its start; returns how many bytes were used (the rest
  // is an incomplete sequence).
  std::size_t Run(std::string_view buf) {
    std::size_t i = 0;
    while (i < buf.size()) {
      const std::size_t used = Step(buf.substr(i));
      if (used == 0) break;
      i += used;
    }
    return i;
  }

 private:
  void Key(const std::string& key) {
    if (s_.pasting) {
      PasteKey(key);
    } else {
      out_.keys.push_back(key);
    }
  }

  // Pasted text: line ends of any kind become one Enter each.
  void PasteKey(const std::string& key) {
    const bool line_feed = key.size() == 1 && key[0] == '\n';
    const bool joins_cr = line_feed && s_.paste_cr;
    s_.paste_cr = key.size() == 1 && key[0] == '\r';
    if (joins_cr) return;
    out_.keys.push_back(line_feed ? std::string(1, '\r') : key);
  }

  std::size_t Step(std::string_view b) {
    const auto c = static_cast<std::uint8_t>(b[0]);
    if (c == kEsc) return Escape(b);
    if (c >= 0x80) return Utf8(b);
    if (c == 0x7F || c == 0x08) {
      Key("\b");
    } else if (c == 0) {
      Key(Extended(3));  // Ctrl+@ (Ctrl+Space)
    } else {
      Key(std::string(1, static_cast<char>(c)));
    }
    return 1;
  }

  std::size_t Utf8(std::string_view b) {
    const Utf8Step step = DecodeUtf8(b);
    if (step.result == Utf8Result::kIncomplete) return 0;
    if (step.result == Utf8Result::kInvalid) {
      ++out_.beeps;  // a stray continuation byte, or a byte no UTF-8 starts with
      return step.length;
    }
    // A character the PC set lacks stays its UTF-8 text, a wide key: the
    // reader turns it into the code page the text is typed in.
    const int code = Cp437FromUnicode(step.character);
    Key(code < 0 ? std::string(b.substr(0, step.length)) : std::string(1, static_cast<char>(code)));
    return step.length;
  }

  std::size_t Escape(std::string_view b) {
    if (b.size() < 2) return 0;
    switch (b[1]) {
      case '[': return ControlSequence(b);
      case 'O': return Ss3(b);
      case ']': return OscString(b);
      case kEsc:
        Key("\x1b");
        return 1;
      default: break;
    }
    if (const int scan = AltScan(b[1]); scan != 0) {
      Key(Extended(scan));
      return 2;
    }
    Key("\x1b");
    return 1;
  }

  // ESC O x, or ESC O with a modifier digit before x.
  std::size_t Ss3(std::string_view b) {
    std::size_t i = 2;
    int mods = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
      mods = mods * 10 + (b[i] - '0');
      ++i;
    }
    if (i >= b.size()) return 0;
    const char final = b[i];
    const int mod_bits = mods > 1 ? mods - 1 : 0;
    if (const BaseKey k = LetterKey(final); k.scan != 0) {
      Key(KeyWithModifiers(k, Modifiers(mod_bits, mods != 0)));
    } else if (const BaseKey r = RxvtArrow(final); r.scan != 0) {
      Key(KeyWithModifiers(r, kCtrl));
    } else if (const int ch = KeypadChar(final); ch >= 0) {
      Key(std::string(1, static_cast<char>(ch)));
    }
    return i + 1;
  }

  // OSC strings are terminal replies: dropped whole.
  std::size_t OscString(std::string_view b) {
    for (std::size_t i = 2; i < b.size(); ++i) {
      if (b[i] == '\a') return i + 1;
      if (b[i] == kEsc) {
        if (i + 1 >= b.size()) return 0;
        return b[i + 1] == '\\' ? i + 2 : i;
      }
    }
    return b.size() > kMaxPending ? b.size() : 0;
  }

  // Parses "ESC [" parameters and final; 0 when incomplete.
  static std::size_t ParseCsi(std::string_view b, Csi& csi) {
    std::size_t i = 2;
    if (i < b.size() && (b[i] == '<' || b[i] == '?' || b[i] == '>' || b[i] == '=')) csi.prefix = b[i++];
    int value = 0;
    bool any = false;
    for (; i < b.size(); ++i) {
      const char ch = b[i];
      if (ch >= '0' && ch <= '9') {
        value = value * 10 + (ch - '0');
        if (value > 100000) value = 100000;
        any = true;
      } else if (ch == ';' || ch == ':') {
        csi.params.push_back(value);
        value = 0;
        any = true;
      } else if (ch == '$' && csi.prefix == 0 && any) {
        csi.params.push_back(value);  // rxvt's Shift mark ends the sequence
        csi.final = ch;
        return i + 1;
      } else if (ch >= 0x20 && ch <= 0x2F) {
        continue;  // intermediate bytes
      } else if (ch >= 0x40 && ch <= 0x7E) {
        if (any) csi.params.push_back(value);
        csi.final = ch;
        return i + 1;
      } else {
        return i;  // not a sequence after all: drop what came so far
      }
    }
    return 0;
  }

  std::size_t ControlSequence(std::string_view b) {
    if (b.size() >= 3 && b[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
      if (b.size() < 4) return 0;
      if (b[3] >= 'A' && b[3] <= 'E') Key(KeyWithModifiers({static_cast<std::uint8_t>(59 + b[3] - 'A'), KeyKind::kFunction}, ConsoleMods()));
      return 4;
    }
    if (b.size() >= 3 && b[2] == 'M') return LegacyMouse(b);
    Csi csi;
    const std::size_t used = ParseCsi(b, csi);
    if (used == 0) return b.size() > kMaxPending ? b.size() : 0;
    if (csi.final != 0) Sequence(csi);
    return used;
  }

  int ConsoleMods() const { return s_.console_ctrl ? kCtrl : 0; }

  // Modifier bits from a parameter, or the console's Ctrl when none came.
  int Modifiers(int bits, bool given) const { return given ? bits : ConsoleMods(); }

  void Sequence(const Csi& csi) {
    const int p0 = csi.params.empty() ? 0 : csi.params[0];
    const bool has_mod = csi.params.size() >= 2;
    const int mods = has_mod && csi.params[1] > 1 ? csi.params[1] - 1 : 0;
    if (csi.prefix == '<') return SgrMouse(csi);
    if (csi.prefix != 0) return;  // replies to queries
    switch (csi.final) {
      case '~':
        return Tilde(p0, Modifiers(mods, has_mod));
      case '^': return Tilde(p0, kCtrl);
      case '$': return Tilde(p0, kShift);
      case '@': return Tilde(p0, kCtrl | kShift);
      default: break;
    }
    if (p0 > 1) return;  // a cursor position report and the like
    if (const BaseKey k = LetterKey(csi.final); k.scan != 0) {
      Key(KeyWithModifiers(k, Modifiers(mods, has_mod)));
    } else if (const BaseKey r = RxvtArrow(csi.final); r.scan != 0) {
      Key(KeyWithModifiers(r, kShift));
    }
  }

  void Tilde(int n, int mods) {
    if (n == 200) {
      s_.pasting = true;
      s_.paste_cr = false;
      return;
    }
    if (n == 201) {
      s_.pasting = false;
      return;
    }
    if (const BaseKey k = TildeKey(n); k.scan != 0) Key(KeyWithModifiers(k, mods));
  }

  // Button codes: low two bits 0 left, 1 middle, 2 right, 3 release (legacy
  // form); +32 motion; +64 wheel.
  void MouseButton(int code, bool release, int column, int row) {
    if (code & 64) return;  // the wheel
    const int button = code & 3;
    if (button == 3) {
      s_.mouse.left = s_.mouse.right = false;
    } else if (button == 0) {
      s_.mouse.left = !release;
    } else if (button == 2) {
      s_.mouse.right = !release;
    }
    s_.mouse.column = column;
    s_.mouse.row = row;
    out_.mouse_changed = true;
  }

  void SgrMouse(const Csi& csi) {
    if (csi.params.size() < 3 || (csi.final != 'M' && csi.final != 'm')) return;
    MouseButton(csi.params[0], csi.final == 'm', csi.params[1], csi.params[2]);
  }

  std::size_t LegacyMouse(std::string_view b) {
    if (b.size() < 6) return 0;
    const auto at = [&](std::size_t k) { return static_cast<int>(static_cast<std::uint8_t>(b[k])) - 32; };
    MouseButton(at(3), false, at(4), at(5));
    return 6;
  }

  KeyDecoder& s_;
  DecodedInput& out_;
};

}  // namespace

void DecodeInput(KeyDecoder& decoder, std::string_view bytes, DecodedInput& out) {
  std::string buf = decoder.pending;
  buf.append(bytes);
  const std::size_t used = Decoder(decoder, out).Run(buf);
  decoder.pending = buf.substr(used);
}

bool DecoderWaiting(const KeyDecoder& decoder) { return !decoder.pending.empty(); }

void DecodeTimeout(KeyDecoder& decoder, DecodedInput& out) {
  const std::string held = decoder.pending;
  decoder.pending.clear();
  if (held == "\x1b") {
    out.keys.push_back("\x1b");
  } else if (held == "\x1bO") {
    out.keys.push_back(keys::AltLetter('O'));
  } else if (held == "\x1b[") {
    out.keys.push_back("\x1b");
    out.keys.push_back("[");
  } else if (!held.empty() && static_cast<std::uint8_t>(held[0]) >= 0x80) {
    ++out.beeps;  // a UTF-8 character cut short
  }
}

}  // namespace platform
