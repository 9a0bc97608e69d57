// Parser and type checker of xBase expressions (the language is summarised in expr.hpp).
//
// Grammar, loosest binding first:
//   or      := and { .OR. and }
//   and     := not { .AND. not }
//   not     := ( .NOT. | ! ) not | compare
//   compare := sum [ ( = | == | <> | # | != | < | <= | > | >= | $ ) sum ]
//   sum     := product { ( + | - ) product }
//   product := unary { ( * | / ) unary }
//   unary   := ( - | + ) unary | primary
//   primary := literal | name ( args ) | name | ( or )
#include <algorithm>
#include <cstdlib>

#include "xbase/expr/expr_tree.hpp"

namespace tessel::xb::expr {
namespace {

// Widest text a node may declare. make and literal clamp to it, so the sum of two operand widths
// in parse_sum cannot wrap.
constexpr std::size_t kMaxWidth = 65535;
constexpr std::size_t kStoredNameLength = 10;  // a field name as a table's descriptor holds it
// Bounds the node array whatever the source length, and so keeps each node index within an int.
constexpr std::size_t kMaxNodes = 4096;
// Counts live Depth guards, not parentheses. One pair of parentheses passes through parse_or,
// parse_not and parse_unary and so costs three: 65 nested pairs reach 198 and pass, the 66th
// reaches 201 and fails.
constexpr int kMaxNesting = 200;
// Evaluation recurses once per level of the tree, and a chain of operators (1+1+1 ...) deepens it
// without any nesting: its levels are bounded too, far above what a tag header's 512-byte
// expression pool can hold.
constexpr int kMaxLevels = 512;

enum class Tok : std::uint8_t {
  end,
  name,
  number,
  text,
  logical,
  lparen,
  rparen,
  comma,
  plus,
  minus,
  star,
  slash,
  dollar,
  eq,
  exact_eq,
  ne,
  lt,
  le,
  gt,
  ge,
  and_,
  or_,
  not_,
  arrow,
};

// Which value member is meaningful depends on kind. A default token is Tok::end, which the lexer
// returns once the source is used up, however often it is asked.
struct Token {
  Tok kind = Tok::end;
  std::string text;  // name (upper case) or text literal
  double number = 0;
  bool logical = false;
  bool qualifies = false;  // a name written ALIAS.FIELD: the alias, its "." taken
};

// ASCII only and independent of the locale: bytes above 127 pass unchanged and, by name_start,
// cannot be part of a name.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool name_start(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

struct Failure {
  std::string why;
};

// Hands out one token per call of next. It keeps a view, not a copy, so the source text must
// outlive it; names and texts are copied into the tokens.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
    Token t;
    if (pos_ >= s_.size()) return t;
    char c = s_[pos_];
    if (c == '\'' || c == '"' || c == '[') {
      // A text runs to the first matching closer and has no escapes, so a quote of one kind can
      // only appear inside the other kind or inside brackets. Its case is kept, and an empty text
      // is accepted.
      char close = c == '[' ? ']' : c;
      std::size_t end = s_.find(close, pos_ + 1);
      if (end == std::string_view::npos) throw Failure{"unterminated text"};
      t.kind = Tok::text;
      t.text = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
      pos_ = end + 1;
      return t;
    }
    // A leading "." starts a number only when a digit follows, as in .5; otherwise it goes on to
    // the dotted words below.
    if (digit(c) || (c == '.' && pos_ + 1 < s_.size() && digit(s_[pos_ + 1]))) {
      std::size_t b = pos_;
      while (pos_ < s_.size() && digit(s_[pos_])) ++pos_;
      // The "." is a decimal point unless a letter or underscore follows. So 1.AND.X reads as 1,
      // .AND., X, while "1." and "1.5" are numbers. Exponents are not read: 1E5 gives the number 1
      // and then the name E5, which parse_all rejects.
      if (pos_ < s_.size() && s_[pos_] == '.' && !(pos_ + 1 < s_.size() && name_start(s_[pos_ + 1]))) {
        ++pos_;
        while (pos_ < s_.size() && digit(s_[pos_])) ++pos_;
      }
      t.kind = Tok::number;
      t.number = parse_number(s_.substr(b, pos_ - b));
      return t;
    }
    if (c == '.') {
      // The word must fill the space between the two dots exactly, in any case; .and. is found,
      // but ". AND ." is not and ends in the throw below.
      std::size_t end = s_.find('.', pos_ + 1);
      if (end != std::string_view::npos) {
        std::string word;
        for (char w : s_.substr(pos_ + 1, end - pos_ - 1)) word.push_back(upper_ascii(w));
        Tok k = Tok::end;
        if (word == "AND") k = Tok::and_;
        if (word == "OR") k = Tok::or_;
        if (word == "NOT") k = Tok::not_;
        if (word == "T" || word == "Y" || word == "F" || word == "N") {
          k = Tok::logical;
          t.logical = word == "T" || word == "Y";
        }
        if (k != Tok::end) {
          t.kind = k;
          pos_ = end + 1;
          return t;
        }
      }
      throw Failure{"unexpected '.'"};
    }
    if (name_start(c)) {
      while (pos_ < s_.size() && name_char(s_[pos_])) t.text.push_back(upper_ascii(s_[pos_++]));
      t.kind = Tok::name;
      // ALIAS.FIELD: a "." right after a name and before another, unless it opens .AND. or
      // .OR. (A.AND.B), the only words between dots that may follow a name (A.T.OR.B is the
      // field T of A: a literal cannot follow a name).
      if (pos_ + 1 < s_.size() && s_[pos_] == '.' && name_start(s_[pos_ + 1]) && !binary_word_follows()) {
        ++pos_;
        t.qualifies = true;
      }
      return t;
    }
    auto two = [&](char a, char b) { return c == a && pos_ + 1 < s_.size() && s_[pos_ + 1] == b; };
    struct Op2 {
      char a, b;
      Tok k;
    };
    static constexpr Op2 pairs[] = {{'=', '=', Tok::exact_eq}, {'<', '>', Tok::ne}, {'!', '=', Tok::ne},
                                    {'<', '=', Tok::le},       {'>', '=', Tok::ge}, {'-', '>', Tok::arrow}};
    // Pairs are tried before single characters, otherwise <= would come out as < and =, and -> as
    // minus and greater-than. The two characters must be adjacent.
    for (const Op2& p : pairs) {
      if (two(p.a, p.b)) {
        pos_ += 2;
        t.kind = p.k;
        return t;
      }
    }
    ++pos_;
    switch (c) {
      case '(': t.kind = Tok::lparen; break;
      case ')': t.kind = Tok::rparen; break;
      case ',': t.kind = Tok::comma; break;
      case '+': t.kind = Tok::plus; break;
      case '-': t.kind = Tok::minus; break;
      case '*': t.kind = Tok::star; break;
      case '/': t.kind = Tok::slash; break;
      case '$': t.kind = Tok::dollar; break;
      case '=': t.kind = Tok::eq; break;
      case '#': t.kind = Tok::ne; break;
      case '<': t.kind = Tok::lt; break;
      case '>': t.kind = Tok::gt; break;
      case '!': t.kind = Tok::not_; break;
      default: throw Failure{std::string("unexpected character '") + c + "'"};
    }
    return t;
  }

 private:
  // At a ".": whether .AND. or .OR. starts here.
  bool binary_word_follows() const {
    // Needs s_[pos_] to be the dot and moves nothing. The closing dot is required: A.AND.B is a
    // conjunction, but A.AND with no further dot names the field AND of alias A.
    std::size_t end = s_.find('.', pos_ + 1);
    if (end == std::string_view::npos) return false;
    std::string word;
    for (char w : s_.substr(pos_ + 1, end - pos_ - 1)) word.push_back(upper_ascii(w));
    return word == "AND" || word == "OR";
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// One callable name. The argument counts are checked in parse_call before op selects the rules for
// argument and result types.
struct Function {
  const char* name;
  Op op;
  std::size_t min_args, max_args;
};

// Order matters for abbreviations, since find_function takes the first entry that fits. TRIM and
// RTRIM share one Op. A new entry also needs a case in the switch of parse_call, or it ends there
// as an unknown function.
constexpr Function kFunctions[] = {
    {"UPPER", Op::upper, 1, 1},     {"LOWER", Op::lower, 1, 1}, {"DTOS", Op::dtos, 1, 1},
    {"DTOC", Op::dtoc, 1, 1},       {"CTOD", Op::ctod, 1, 1},   {"STR", Op::str, 1, 3},
    {"LEFT", Op::left, 2, 2},       {"RIGHT", Op::right, 2, 2}, {"SUBSTR", Op::substr, 2, 3},
    {"TRIM", Op::trim, 1, 1},       {"RTRIM", Op::trim, 1, 1},  {"LTRIM", Op::ltrim, 1, 1},
    {"ALLTRIM", Op::alltrim, 1, 1}, {"VAL", Op::val, 1, 1},     {"IIF", Op::iif, 3, 3},
    {"DELETED", Op::deleted, 0, 0}, {"RECNO", Op::recno, 0, 0},
};

// A name matches a function by its full name or by four or more of its first letters.
const Function* find_function(const std::string& name) {
  // Exact names go first, so that a full name is never taken for the abbreviation of a longer one,
  // and so that names under four letters, such as STR or VAL, match at all.
  for (const Function& f : kFunctions)
    if (name == f.name) return &f;
  if (name.size() < 4) return nullptr;
  for (const Function& f : kFunctions) {
    std::string_view full(f.name);
    // The name must be a true prefix: SUBS finds SUBSTR, but SUBSTRING finds nothing because it is
    // longer than the table's name.
    if (full.size() > name.size() && full.substr(0, name.size()) == name) return &f;
  }
  return nullptr;
}

// Recursive descent with one token of lookahead in tok_. Each parse method leaves tok_ on the
// first token it did not use and returns the index of a node whose type and width are already
// settled. Operands are added before their operator, so a node's args always point to lower
// indexes.
class Parser {
 public:
  Parser(std::string_view source, const RecordLayout& layout, Expression::Impl& impl)
      : lex_(source), layout_(layout), impl_(impl) {
    // Loads the first token, which the parse methods expect to find in tok_. The lexer can already
    // throw here, so the constructor call belongs inside the try of compile.
    advance();
  }

  int parse_all() {
    int n = parse_or();
    // The parse methods stop at the first token they cannot use; without this check "A B" would
    // compile as A alone.
    if (tok_.kind != Tok::end) throw Failure{"unexpected text after the expression"};
    return n;
  }

 private:
  void advance() { tok_ = lex_.next(); }
  bool accept(Tok k) {
    if (tok_.kind != k) return false;
    advance();
    return true;
  }
  void expect_tok(Tok k, const char* what) {
    if (!accept(k)) throw Failure{std::string("expected ") + what};
  }

  // The reference points into a vector that add may reallocate, so hold on to indexes, not
  // references, across a call that adds nodes.
  ExprNode& node(int i) { return impl_.nodes[static_cast<std::size_t>(i)]; }

  int add(ExprNode n) {
    if (impl_.nodes.size() >= kMaxNodes) throw Failure{"expression too long"};
    int level = 1;
    // Arguments must already be in the array, as their levels are read here. In 1+1+1 the literals
    // have level 1, the first sum 2 and the second 3, so a plain chain of 512 terms still passes
    // and one of 513 fails.
    for (int a : n.args) level = std::max(level, levels_[static_cast<std::size_t>(a)] + 1);
    if (level > kMaxLevels) throw Failure{"expression nested too deeply"};
    // levels_ and nodes grow together, which keeps one index valid for both.
    levels_.push_back(level);
    impl_.nodes.push_back(std::move(n));
    return static_cast<int>(impl_.nodes.size() - 1);
  }

  // Callers pass a width only for character results; the other types keep 0.
  int make(Op op, Type type, std::vector<int> args, std::size_t width = 0) {
    ExprNode n;
    n.op = op;
    n.type = type;
    n.args = std::move(args);
    n.width = std::min(width, kMaxWidth);
    return add(std::move(n));
  }

  Type type_of(int i) { return node(i).type; }
  std::size_t width_of(int i) { return node(i).width; }

  // A literal number argument (STR's length, LEFT's count ...), or -1 when not literal.
  long literal_count(int i) {
    const ExprNode& n = node(i);
    // count_arg is the shared rule for turning a number into a count, so a width worked out here
    // follows it: 2.7 counts as 2.
    if (n.op == Op::literal && n.type == Type::numeric) return count_arg(n.literal.number);
    // A negative number is not a literal but a neg node over one. It counts as 0, just as
    // count_arg treats numbers below 1.
    if (n.op == Op::neg && node(n.args[0]).op == Op::literal) return 0;
    return -1;
  }

  // Holds one unit of depth_ while a parse method is active and gives it back on return. If the
  // constructor throws, the unit is not returned, which is harmless because the throw ends the
  // whole parse.
  struct Depth {
    explicit Depth(int& d) : d_(d) {
      if (++d_ > kMaxNesting) throw Failure{"expression nested too deeply"};
    }
    ~Depth() { --d_; }
    int& d_;
  };

  int parse_or() {
    Depth guard(depth_);
    int l = parse_and();
    while (accept(Tok::or_)) {
      int r = parse_and();
      // Types are checked only once an operator has been seen. A lone operand passes through with
      // any type, which is how a plain text or number key gets from parse_or down to parse_primary
      // and back.
      need(l, Type::logical, ".OR.");
      need(r, Type::logical, ".OR.");
      // The result becomes the left operand of the next round, so A.OR.B.OR.C groups as
      // (A.OR.B).OR.C. The .AND., sum and product loops group the same way.
      l = make(Op::or_, Type::logical, {l, r});
    }
    return l;
  }

  int parse_and() {
    int l = parse_not();
    while (accept(Tok::and_)) {
      int r = parse_not();
      need(l, Type::logical, ".AND.");
      need(r, Type::logical, ".AND.");
      l = make(Op::and_, Type::logical, {l, r});
    }
    return l;
  }

  int parse_not() {
    Depth guard(depth_);
    if (accept(Tok::not_)) {
      // The operand is another not or a whole comparison, so .NOT. A = B means .NOT. (A = B), and
      // repeated .NOT. is allowed.
      int a = parse_not();
      need(a, Type::logical, ".NOT.");
      return make(Op::not_, Type::logical, {a});
    }
    return parse_compare();
  }

  void need(int i, Type t, const char* what) {
    if (type_of(i) != t) throw Failure{std::string("wrong type for ") + what};
  }

  // Takes at most one comparison, with no loop: in A = B = C the second = is left over and
  // parse_all rejects it. Parentheses are needed to compare a comparison.
  int parse_compare() {
    int l = parse_sum();
    Op op;
    switch (tok_.kind) {
      case Tok::eq: op = Op::eq; break;
      case Tok::exact_eq: op = Op::exact_eq; break;
      case Tok::ne: op = Op::ne; break;
      case Tok::lt: op = Op::lt; break;
      case Tok::le: op = Op::le; break;
      case Tok::gt: op = Op::gt; break;
      case Tok::ge: op = Op::ge; break;
      case Tok::dollar: op = Op::contains; break;
      // No comparison operator follows, so the sum is the result. This is also the only path on
      // which op stays unset.
      default: return l;
    }
    advance();
    int r = parse_sum();
    if (type_of(l) != type_of(r)) throw Failure{"comparison of different types"};
    if (op == Op::contains && type_of(l) != Type::character) throw Failure{"$ needs texts"};
    if (type_of(l) == Type::logical && op != Op::eq && op != Op::ne && op != Op::exact_eq)
      throw Failure{"logical values compare only for equality"};
    return make(op, Type::logical, {l, r});
  }

  // The operand types choose both the operation and the result type. Date plus or minus number
  // gives a date, number plus date a date, date minus date a number; number minus date is refused.
  int parse_sum() {
    int l = parse_product();
    for (;;) {
      bool plus = tok_.kind == Tok::plus;
      if (!plus && tok_.kind != Tok::minus) return l;
      advance();
      int r = parse_product();
      Type a = type_of(l), b = type_of(r);
      if (a == Type::character && b == Type::character)
        l = make(plus ? Op::concat : Op::concat_trim, Type::character, {l, r}, width_of(l) + width_of(r));
      else if (a == Type::numeric && b == Type::numeric)
        l = make(plus ? Op::add : Op::sub, Type::numeric, {l, r});
      else if (a == Type::date && b == Type::numeric)
        l = make(plus ? Op::add : Op::sub, Type::date, {l, r});
      else if (plus && a == Type::numeric && b == Type::date)
        l = make(Op::add, Type::date, {l, r});
      else if (!plus && a == Type::date && b == Type::date)
        l = make(Op::sub, Type::numeric, {l, r});
      else
        throw Failure{plus ? "wrong types for +" : "wrong types for -"};
    }
  }

  int parse_product() {
    int l = parse_unary();
    for (;;) {
      bool star = tok_.kind == Tok::star;
      if (!star && tok_.kind != Tok::slash) return l;
      advance();
      int r = parse_unary();
      need(l, Type::numeric, star ? "*" : "/");
      need(r, Type::numeric, star ? "*" : "/");
      l = make(star ? Op::mul : Op::div, Type::numeric, {l, r});
    }
  }

  // The sign binds tighter than * and /, so -2*3 is (-2)*3. Unary plus checks the type but adds no
  // node, so +AMOUNT is still a bare field to compile.
  int parse_unary() {
    Depth guard(depth_);
    if (accept(Tok::minus)) {
      int a = parse_unary();
      need(a, Type::numeric, "unary -");
      return make(Op::neg, Type::numeric, {a});
    }
    if (accept(Tok::plus)) {
      int a = parse_unary();
      need(a, Type::numeric, "unary +");
      return a;
    }
    return parse_primary();
  }

  int literal(Value v) {
    ExprNode n;
    n.op = Op::literal;
    n.type = v.type;
    // The width is read here because the next line but one moves the value away.
    n.width = v.type == Type::character ? std::min(v.text.size(), kMaxWidth) : 0;
    n.literal = std::move(v);
    return add(std::move(n));
  }

  int parse_primary() {
    // A copy, because advance overwrites tok_ while the token's text or value is still needed.
    Token t = tok_;
    switch (t.kind) {
      case Tok::number: {
        advance();
        Value v;
        v.type = Type::numeric;
        v.number = t.number;
        return literal(std::move(v));
      }
      case Tok::text: {
        advance();
        Value v;
        v.type = Type::character;
        v.text = t.text;
        return literal(std::move(v));
      }
      case Tok::logical: {
        advance();
        Value v;
        v.type = Type::logical;
        v.logical = t.logical;
        return literal(std::move(v));
      }
      case Tok::lparen: {
        advance();
        // Parentheses leave no node of their own; they only restart at the loosest binding.
        int n = parse_or();
        expect_tok(Tok::rparen, "')'");
        return n;
      }
      case Tok::name: {
        advance();
        // What follows the name decides its meaning: a qualifier makes it an alias, "(" a
        // function, anything else a field. Function names are therefore not reserved, and a field
        // called LEFT can be used as LEFT.
        if (t.qualifies || tok_.kind == Tok::arrow) {
          // ALIAS->FIELD or ALIAS.FIELD: the table's own alias, in any case.
          if (!t.qualifies) advance();
          // Only the table's own alias is accepted. A layout with an empty alias matches no
          // qualifier, since a name token has at least one character.
          if (!same_name(t.text, layout_.alias)) throw Failure{"fields of other tables are not supported"};
          Token f = tok_;
          // Exactly one qualifier is allowed: A.B.C stops here because B qualifies in turn, and
          // A->B->C or A->LEFT(...) stops at the check after the field name.
          if (f.kind != Tok::name || f.qualifies) throw Failure{"expected a field name after " + t.text};
          advance();
          if (tok_.kind == Tok::arrow || tok_.kind == Tok::lparen)
            throw Failure{"expected a field name after " + t.text};
          return field(f.text);
        }
        if (accept(Tok::lparen)) return parse_call(t.text);
        return field(t.text);
      }
      default: throw Failure{"expected a value"};
    }
  }

  // An upper-case name against a name as written, without regard to case.
  static bool same_name(const std::string& upper, const std::string& written) {
    // Only the second argument is folded, so the first must already be upper case, as name tokens
    // are.
    if (upper.empty() || upper.size() != written.size()) return false;
    for (std::size_t k = 0; k < upper.size(); ++k)
      if (upper_ascii(written[k]) != upper[k]) return false;
    return true;
  }

  // How a field of that letter is read when the layout does not say (the common families).
  static FieldKind letter_kind(char type) {
    switch (type) {
      case 'C': return FieldKind::kChar;
      case 'N':
      case 'F': return FieldKind::kNumeric;
      case 'I':
      case '+': return FieldKind::kInteger;
      case 'B': return FieldKind::kDouble;
      case 'O': return FieldKind::kDouble7;
      case 'Y': return FieldKind::kCurrency;
      case 'D': return FieldKind::kDate;
      case 'T': return FieldKind::kDateTime;
      case 'L': return FieldKind::kLogical;
      default: return FieldKind::kMemo;  // not in expressions
    }
  }

  // A table of a Visual FoxPro database keeps the first 10 characters of a longer field name
  // (the whole name is in the database container, which we do not read), and its tags name
  // the field in full: a name of more than 10 characters that names no field is the field
  // named by its first 10.
  int field(const std::string& name) {
    // The name is tried in full first, so a layout that holds long names matches them exactly.
    // Otherwise CUSTOMER_NUMBER is looked up as CUSTOMER_N. The error message gives the name as it
    // was asked for, in upper case.
    int i = find_field(name);
    if (i < 0 && name.size() > kStoredNameLength) i = find_field(name.substr(0, kStoredNameLength));
    if (i < 0) throw Failure{"no field " + name};
    return field_node(static_cast<std::size_t>(i), name);
  }

  int find_field(const std::string& name) const {
    // If two fields have the same name, the first in the layout wins.
    for (std::size_t i = 0; i < layout_.size(); ++i)
      if (same_name(name, layout_[i].name)) return static_cast<int>(i);
    return -1;
  }

  int field_node(std::size_t i, const std::string& name) {
    const FieldDef& f = layout_[i];
    ExprNode n;
    n.op = Op::field;
    n.field = static_cast<int>(i);
    // Folded so that later tests for 'C', here and in collect_segments, need only one case.
    n.field_type = upper_ascii(f.type);
    // Values come from the record decoder (dbf_record.hpp), as the table's field reads give
    // them; a date-time is a date whose day number carries the time of day as a fraction.
    auto reads = [&](Type type, FieldKind kind) {
      n.type = type;
      n.field_kind = kind;
    };
    if (f.memo) throw Failure{"field " + name + " cannot be part of an expression"};
    // The kind the table reads the field by (a letter means other bytes in dBASE 7).
    const FieldKind kind = f.kind ? *f.kind : letter_kind(n.field_type);
    switch (kind) {
      case FieldKind::kChar:
        // Reading as characters is not enough, the letter must be C as well. Fields of other
        // letters that are read as kChar are refused.
        if (n.field_type != 'C') throw Failure{"field " + name + " cannot be part of an expression"};
        reads(Type::character, kind);
        n.width = f.length;
        break;
      case FieldKind::kNumeric:
      case FieldKind::kInteger:
      case FieldKind::kDouble:
      case FieldKind::kCurrency:
      case FieldKind::kLong7:
      case FieldKind::kDouble7: reads(Type::numeric, kind); break;
      case FieldKind::kDate:
      case FieldKind::kDateTime:
      case FieldKind::kTimestamp7: reads(Type::date, kind); break;
      case FieldKind::kLogical: reads(Type::logical, kind); break;
      // Takes in kMemo, which letter_kind returns for letters it does not know, so an unknown
      // field type is refused rather than misread.
      default: throw Failure{"field " + name + " cannot be part of an expression"};
    }
    return add(std::move(n));
  }

  int parse_call(const std::string& name) {
    const Function* f = find_function(name);
    if (!f) throw Failure{"unknown function " + name};
    std::vector<int> args;
    // The opening parenthesis is already taken. An immediate ")" means no arguments, as in
    // DELETED(); after a comma, though, an argument must follow.
    if (!accept(Tok::rparen)) {
      do {
        // Each argument is a full expression, so it may hold calls, comparisons and logical
        // operators of its own.
        args.push_back(parse_or());
      } while (accept(Tok::comma));
      expect_tok(Tok::rparen, "')'");
    }
    if (args.size() < f->min_args || args.size() > f->max_args)
      throw Failure{std::string("wrong number of arguments to ") + f->name};
    // Reads args[i] without a bounds check, so it may be used only after the argument count has
    // been checked, and for optional arguments only when they are present.
    auto arg_type = [&](std::size_t i, Type t) {
      if (type_of(args[i]) != t) throw Failure{std::string("wrong argument type for ") + f->name};
    };
    switch (f->op) {
      case Op::upper:
      case Op::lower:
      case Op::trim:
      case Op::ltrim:
      case Op::alltrim: arg_type(0, Type::character); return make(f->op, Type::character, args, width_of(args[0]));
      case Op::dtos:
      case Op::dtoc: arg_type(0, Type::date); return make(f->op, Type::character, args, 8);
      case Op::ctod: arg_type(0, Type::character); return make(f->op, Type::date, args);
      case Op::val: arg_type(0, Type::character); return make(f->op, Type::numeric, args);
      case Op::str: {
        arg_type(0, Type::numeric);
        // Length used when STR has a single argument.
        long len = 10;
        for (std::size_t i = 1; i < args.size(); ++i) {
          arg_type(i, Type::numeric);
          // The result width is fixed at compile time, so the length cannot come from a field.
          // STR(N,5) gives width 5; STR(N,0) and STR(N,256) fail the range check below.
          if (literal_count(args[i]) < 0) throw Failure{"STR length and decimals must be numbers"};
        }
        if (args.size() > 1) len = literal_count(args[1]);
        if (len < 1 || len > 255) throw Failure{"STR length out of range"};
        return make(f->op, Type::character, args, static_cast<std::size_t>(len));
      }
      case Op::left:
      case Op::right: {
        arg_type(0, Type::character);
        arg_type(1, Type::numeric);
        long n = literal_count(args[1]);
        std::size_t w = width_of(args[0]);
        // A literal count narrows the result: LEFT(NAME,3) on a 10-character field has width 3.
        // With a computed count n is -1 and the full 10 remains as the upper bound.
        if (n >= 0) w = std::min(w, static_cast<std::size_t>(n));
        return make(f->op, Type::character, args, w);
      }
      case Op::substr: {
        arg_type(0, Type::character);
        arg_type(1, Type::numeric);
        if (args.size() > 2) arg_type(2, Type::numeric);
        std::size_t w = width_of(args[0]);
        long start = literal_count(args[1]);
        // Positions count from 1. For width 10, a start of 3 leaves 8 and a start of 12 leaves 0;
        // the comparison comes first because the unsigned subtraction would wrap. A start of 0 or
        // one not known here keeps the full width.
        if (start >= 1) w = static_cast<std::size_t>(start) > w ? 0 : w - static_cast<std::size_t>(start) + 1;
        if (args.size() > 2) {
          long n = literal_count(args[2]);
          // The length can only narrow further: SUBSTR(NAME,3,4) on 10 characters takes min(8, 4)
          // = 4.
          if (n >= 0) w = std::min(w, static_cast<std::size_t>(n));
        }
        return make(f->op, Type::character, args, w);
      }
      case Op::iif: {
        arg_type(0, Type::logical);
        if (type_of(args[1]) != type_of(args[2])) throw Failure{"IIF branches of different types"};
        // The branch is chosen per record, so the width must hold the longer one:
        // IIF(L,'AB','ABCD') has width 4.
        return make(f->op, type_of(args[1]), args, std::max(width_of(args[1]), width_of(args[2])));
      }
      case Op::deleted: return make(f->op, Type::logical, args);
      case Op::recno: return make(f->op, Type::numeric, args);
      default: throw Failure{"unknown function " + name};
    }
  }

  Lexer lex_;
  const RecordLayout& layout_;
  Expression::Impl& impl_;
  // Parallel to impl_.nodes and needed only while parsing, to bound the recursion of the
  // evaluator.
  std::vector<int> levels_;  // of each node: 1 for a leaf, one more than its deepest argument
  Token tok_;
  // Units held by live Depth guards.
  int depth_ = 0;
};

// Pieces of a key that can be copied from the record: text fields, UPPER of text fields,
// literal texts, joined by +.
bool collect_segments(const Expression::Impl& impl, int i, std::vector<Segment>& out) {
  // Appends from left to right, so the segments stand in key order: UPPER(LAST)+'-'+FIRST gives
  // LAST with the upper flag, the literal "-", then FIRST. On false, out may hold part of the
  // pieces and must be dropped.
  const ExprNode& n = impl.nodes[static_cast<std::size_t>(i)];
  switch (n.op) {
    case Op::concat: return collect_segments(impl, n.args[0], out) && collect_segments(impl, n.args[1], out);
    case Op::field:
      if (n.field_type != 'C') return false;
      out.push_back({n.field, false, {}});
      return true;
    case Op::upper: {
      // Only UPPER directly over a field qualifies; UPPER(A+B) or UPPER(TRIM(A)) leaves the whole
      // expression without segments.
      const ExprNode& a = impl.nodes[static_cast<std::size_t>(n.args[0])];
      if (a.op != Op::field || a.field_type != 'C') return false;
      out.push_back({a.field, true, {}});
      return true;
    }
    case Op::literal:
      if (n.type != Type::character) return false;
      // Field index -1 marks a piece whose bytes come from the text rather than from the record.
      out.push_back({-1, false, n.literal.text});
      return true;
    default: return false;
  }
}

}  // namespace

// The special members are defaulted here, where expr_tree.hpp has made Impl a complete type, as a
// smart pointer may need in order to destroy it.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

// Builds into a fresh Impl and hands it to out only at the end, so a failed compile leaves out as
// it was. message is optional and is written only on failure.
Status Expression::compile(std::string_view source, const RecordLayout& layout, Expression& out, std::string* message) {
  auto impl = std::make_unique<Impl>();
  impl->source = std::string(source);
  // The parser reports a fault by throwing; nothing of it leaves this function.
  try {
    Parser p(source, layout, *impl);
    impl->root = p.parse_all();
  } catch (const Failure& f) {
    if (message) *message = f.why;
    return Code::kBadExpression;
  }
  std::vector<Segment> segs;
  // A successful collection yields at least one piece, so empty segments mean that the key has to
  // be evaluated.
  if (collect_segments(*impl, impl->root, segs)) impl->segments = std::move(segs);
  // Only the pointer is kept, so a case map given by the layout must outlive the compiled
  // expression.
  impl->cases = layout.cases ? layout.cases : &ascii_case_map();
  for (const ExprNode& n : impl->nodes)
    if (n.op == Op::upper || n.op == Op::lower) impl->changes_case = true;
  const ExprNode& r = impl->nodes[static_cast<std::size_t>(impl->root)];
  // sole_field is set for a bare field of whatever type, single_field only for a numeric or date
  // one. A bare NAME of type C sets the first, AMOUNT sets both, and AMOUNT+0 sets neither; unset
  // ones stay -1.
  if (r.op == Op::field) impl->sole_field = r.field;
  if (r.op == Op::field && (r.type == Type::numeric || r.type == Type::date)) {
    impl->single_field = r.field;
    impl->single_kind = r.field_kind;
  }
  out.impl_ = std::move(impl);
  return {};
}

// This and the accessors below read impl_ without a check, so call them only after compile has
// succeeded for this object.
Type Expression::type() const { return impl_->nodes[static_cast<std::size_t>(impl_->root)].type; }
std::size_t Expression::width() const { return impl_->nodes[static_cast<std::size_t>(impl_->root)].width; }
const std::string& Expression::source() const { return impl_->source; }
const std::vector<Segment>& Expression::segments() const { return impl_->segments; }
int Expression::single_field() const { return impl_->single_field; }
FieldKind Expression::single_field_kind() const { return impl_->single_kind; }
int Expression::sole_field() const { return impl_->sole_field; }

Value Expression::evaluate(const RecordView& record) const {
  return eval_node(*impl_, impl_->root, record, *impl_->cases);
}
// Uses the caller's case map in place of the one chosen at compile time; the stored one is not
// changed.
Value Expression::evaluate(const RecordView& record, const CaseMap& cases) const {
  return eval_node(*impl_, impl_->root, record, cases);
}
const CaseMap& Expression::cases() const { return *impl_->cases; }
// True only when both hold: UPPER or LOWER occurs somewhere in the expression, and the stored map
// is not the plain ASCII one.
bool Expression::case_by_code_page() const { return impl_->changes_case && !impl_->cases->ascii; }

bool Expression::evaluate_logical(const RecordView& record) const {
  Value v = evaluate(record);
  // An expression of another type counts as false rather than as an error.
  return v.type == Type::logical && v.logical;
}

}  // namespace tessel::xb::expr
