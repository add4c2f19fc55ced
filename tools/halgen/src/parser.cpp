/*
 * Reads the text of one .hal file and appends its imports, types and interfaces to a Package. The
 * Lexer first turns the whole text into tokens ending in an End token, and the Parser then walks
 * them by recursive descent with one token of lookahead. Type names stay plain text here and are
 * looked up later by Model, while enum values and array sizes are computed on the spot by a small
 * expression evaluator. The first error throws, with file and line, and may leave the package
 * partly filled.
 */
#include "parser.h"

#include <cctype>
#include <cstring>
#include <map>

namespace halgen {
namespace {

// Defaults to End, so a token the lexer does not fill in marks the end of the text. A Version
// holds the digits without their '@'.
struct Token {
    enum Kind { End, Ident, Number, Version, Punct };
    Kind kind = End;
    std::string text;
    int line = 0;
};

// Splits the text in one pass. It keeps references to its arguments, so both strings must outlive
// it; the Parser uses it only as a temporary inside its constructor.
class Lexer {
  public:
    Lexer(const std::string& file, const std::string& text) : file_(file), text_(text) {}

    std::vector<Token> run() {
        std::vector<Token> out;
        for (;;) {
            skipSpace();
            Token t;
            t.line = line_;
            if (pos_ >= text_.size()) {
                out.push_back(t);
                return out;
            }
            char c = text_[pos_];
            // The cast matters: passing a negative char to the character tests is undefined, and
            // bytes above 127 may be negative.
            if (std::isalpha(uint8_t(c)) || c == '_') {
                t.kind = Token::Ident;
                while (pos_ < text_.size() &&
                       (std::isalnum(uint8_t(text_[pos_])) || text_[pos_] == '_')) {
                    t.text += text_[pos_++];
                }
            } else if (std::isdigit(uint8_t(c))) {
                t.kind = Token::Number;
                // Letters are taken along, so that 0x1F and 10UL each stay one token; unary()
                // checks later whether the text is a number.
                while (pos_ < text_.size() && std::isalnum(uint8_t(text_[pos_]))) {
                    t.text += text_[pos_++];
                }
            } else if (c == '@' && pos_ + 1 < text_.size() &&
                       std::isdigit(uint8_t(text_[pos_ + 1]))) {
                t.kind = Token::Version;
                ++pos_;
                while (pos_ < text_.size() &&
                       (std::isdigit(uint8_t(text_[pos_])) || text_[pos_] == '.')) {
                    t.text += text_[pos_++];
                }
            } else {
                t.kind = Token::Punct;
                // Two-character operators are tried before single characters; otherwise "<<" would
                // arrive as two "<" tokens and "::" as two colons.
                static const char* two[] = {"::", "<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
                for (const char* p : two) {
                    if (text_.compare(pos_, 2, p) == 0) {
                        t.text = p;
                    }
                }
                if (t.text.empty()) {
                    if (!std::strchr("{}()[]<>;,=:.@+-*/%|&^~!?", c)) {
                        throw Error(file_ + ":" + std::to_string(line_) +
                                    ": unexpected character '" + std::string(1, c) + "'");
                    }
                    t.text = std::string(1, c);
                }
                pos_ += t.text.size();
            }
            out.push_back(t);
        }
    }

  private:
    void skipSpace() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(uint8_t(c))) {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                // Stops at the line break without consuming it, so that the branch above counts
                // the line.
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) {
                    throw Error(file_ + ":" + std::to_string(line_) + ": unterminated comment");
                }
                // Line breaks inside the comment are counted too, or later errors would name the
                // wrong line.
                for (size_t i = pos_; i < end; ++i) {
                    line_ += text_[i] == '\n';
                }
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    const std::string& file_;
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
};

const std::map<std::string, Scalar>& scalarNames() {
    static const std::map<std::string, Scalar> names = {
        {"bool", Scalar::Bool},       {"int8_t", Scalar::Int8},     {"uint8_t", Scalar::Uint8},
        {"int16_t", Scalar::Int16},   {"uint16_t", Scalar::Uint16}, {"int32_t", Scalar::Int32},
        {"uint32_t", Scalar::Uint32}, {"int64_t", Scalar::Int64},   {"uint64_t", Scalar::Uint64},
        {"float", Scalar::Float},     {"double", Scalar::Double},
    };
    return names;
}

// Recursive descent over the token list. Each method starts at the current token and leaves pos_
// on the first one it did not consume. pkg_ is shared by all files of a package and receives the
// results.
class Parser {
  public:
    Parser(const std::string& file, const std::string& text, Package& pkg)
        : file_(file), tokens_(Lexer(file, text).run()), pkg_(pkg) {}

    // A file is a package line, then imports, then declarations. An import after the first
    // declaration is an error, since only the first loop accepts it.
    void run() {
        expectWord("package");
        std::string name = dotted();
        std::string version = expect(Token::Version).text;
        expect(";");
        // The first file of a directory sets the package's name and version, and each later one
        // must repeat them.
        if (pkg_.name.empty()) {
            pkg_.name = name;
            pkg_.version = version;
        } else if (pkg_.name != name || pkg_.version != version) {
            fail("file declares package " + name + "@" + version + ", expected " + pkg_.fqName());
        }
        while (isWord("import")) {
            Import imp;
            imp.line = cur().line;
            next();
            imp.package = dotted();
            imp.package += "@" + expect(Token::Version).text;
            if (accept("::")) {
                imp.name = expect(Token::Ident).text;
            }
            expect(";");
            pkg_.imports.push_back(imp);
        }
        while (cur().kind != Token::End) {
            skipAnnotations();
            if (isWord("interface")) {
                pkg_.interfaces.push_back(interfaceDecl());
            } else {
                pkg_.types.push_back(typeDecl(nullptr));
            }
        }
    }

  private:
    const Token& cur() const { return tokens_[pos_]; }
    // Never moves past End, so cur() stays valid however far a rule reads.
    void next() {
        if (cur().kind != Token::End) {
            ++pos_;
        }
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw Error(file_ + ":" + std::to_string(cur().line) + ": " + what);
    }
    bool isWord(const char* w) const { return cur().kind == Token::Ident && cur().text == w; }
    bool isPunct(const char* p) const { return cur().kind == Token::Punct && cur().text == p; }
    bool accept(const char* p) {
        if (isPunct(p)) {
            next();
            return true;
        }
        return false;
    }
    void expect(const char* p) {
        if (!accept(p)) {
            fail(std::string("expected '") + p + "', found '" + cur().text + "'");
        }
    }
    void expectWord(const char* w) {
        if (!isWord(w)) {
            fail(std::string("expected '") + w + "'");
        }
        next();
    }
    // Returns a copy, so the text remains usable once the parser has moved on.
    Token expect(Token::Kind kind) {
        if (cur().kind != kind) {
            fail("unexpected '" + cur().text + "'");
        }
        Token t = cur();
        next();
        return t;
    }
    // The '>' that closes a vector's element type; in "vec<vec<T>>" the lexer read both as one
    // token, whose second half is left for the outer vector.
    void closeAngle() {
        if (isPunct(">>")) {
            tokens_[pos_].text = ">";
            return;
        }
        expect(">");
    }
    std::string dotted() {
        std::string s = expect(Token::Ident).text;
        while (accept(".")) {
            s += "." + expect(Token::Ident).text;
        }
        return s;
    }

    // Annotations are read and dropped. Inside the parentheses only nesting is tracked: for
    // "@a(b(c))" depth goes 1, 2, 1, 0 and the loop ends behind the last one.
    void skipAnnotations() {
        while (isPunct("@")) {
            next();
            expect(Token::Ident);
            if (accept("(")) {
                int depth = 1;
                while (depth > 0) {
                    if (cur().kind == Token::End) {
                        fail("unterminated annotation");
                    }
                    // Adds 1 for an opening parenthesis, subtracts 1 for a closing one and leaves
                    // depth alone for any other token.
                    depth += isPunct("(") - isPunct(")");
                    next();
                }
            }
        }
    }

    // A type name as written: a scalar, string, handle, vec<T>, or a possibly qualified name
    // ("Foo", "IFoo.Bar", "pkg@1.0::IFoo", "pkg@1.0::IFoo.Bar"), then any array dimensions.
    std::shared_ptr<Type> type() {
        auto t = std::make_shared<Type>();
        t->line = cur().line;
        std::string word = expect(Token::Ident).text;
        // Scalars and the built-in words are tested before names, so a declaration called `string`
        // or `vec` could not be referred to by that name.
        auto scalar = scalarNames().find(word);
        if (scalar != scalarNames().end()) {
            t->kind = Type::Kind::Scalar;
            t->scalar = scalar->second;
        } else if (word == "string") {
            t->kind = Type::Kind::String;
        } else if (word == "handle") {
            t->kind = Type::Kind::Handle;
        } else if (word == "interface") {
            // Any object of the base interface.
            t->kind = Type::Kind::Named;
            t->name = word;
        } else if (word == "vec") {
            t->kind = Type::Kind::Vec;
            expect("<");
            t->element = type();
            closeAngle();
        } else {
            t->kind = Type::Kind::Named;
            t->name = word;
            while (accept(".")) {
                t->name += "." + expect(Token::Ident).text;
            }
            if (cur().kind == Token::Version) {
                t->name += "@" + cur().text;
                next();
                expect("::");
                t->name += "::" + dotted();
            }
        }
        std::vector<uint64_t> dims;
        while (accept("[")) {
            // The empty scope means that a size can be computed from numbers but not from enum
            // members.
            uint64_t n = constExpr({});
            // Values are unsigned here, so a negative size such as -1 becomes a huge number and
            // fails the same upper limit.
            if (n == 0 || n > (1u << 24)) {
                fail("array size out of range");
            }
            dims.push_back(n);
            expect("]");
        }
        // T[2][3] is two arrays of three: the last dimension binds tightest.
        for (size_t i = dims.size(); i-- > 0;) {
            auto a = std::make_shared<Type>();
            a->kind = Type::Kind::Array;
            a->line = t->line;
            a->count = dims[i];
            a->element = t;
            t = a;
        }
        return t;
    }

    // Used for both arguments and results. The list may be empty, but a comma must be followed by
    // another parameter.
    std::vector<Field> params() {
        std::vector<Field> out;
        expect("(");
        if (!isPunct(")")) {
            do {
                Field f;
                f.line = cur().line;
                f.type = type();
                f.name = expect(Token::Ident).text;
                out.push_back(f);
            } while (accept(","));
        }
        expect(")");
        return out;
    }

    // Parses one enum or struct, including the required ';' after it. outer is the enclosing
    // interface or null at the top level; it is kept as a plain pointer, so the enclosing Decl has
    // to stay at its address.
    std::unique_ptr<Decl> typeDecl(const Decl* outer) {
        auto d = std::make_unique<Decl>();
        d->package = &pkg_;
        d->outer = outer;
        d->line = cur().line;
        if (isWord("enum")) {
            next();
            d->kind = Decl::Kind::Enum;
            d->name = expect(Token::Ident).text;
            expect(":");
            auto base = type();
            // Bool and the floating types are scalars to type() but cannot underlie an enum.
            if (base->kind != Type::Kind::Scalar || base->scalar == Scalar::Bool ||
                base->scalar == Scalar::Float || base->scalar == Scalar::Double) {
                fail("enum " + d->name + " needs an integer underlying type");
            }
            d->underlying = base->scalar;
            expect("{");
            uint64_t nextValue = 0;
            while (!accept("}")) {
                skipAnnotations();
                EnumMember m;
                m.name = expect(Token::Ident).text;
                for (const auto& other : d->members) {
                    if (other.name == m.name) {
                        fail("enum member " + m.name + " declared twice");
                    }
                }
                // The expression sees only members declared before this one, with their values
                // already fitted to the type. Without '=', the value is one more than the previous
                // member's, starting at 0.
                m.value = accept("=") ? constExpr(d->members) : nextValue;
                // Implicit values are checked too: in a uint8_t enum, a member without a value
                // after 255 would be 256 and is refused.
                m.value = fitToUnderlying(m.value, d->underlying, m.name);
                nextValue = m.value + 1;
                d->members.push_back(m);
                // The last member may have a trailing comma; the loop condition then takes the
                // closing brace.
                if (!accept(",")) {
                    expect("}");
                    break;
                }
            }
        } else if (isWord("struct")) {
            next();
            d->kind = Decl::Kind::Struct;
            d->name = expect(Token::Ident).text;
            expect("{");
            while (!accept("}")) {
                skipAnnotations();
                Field f;
                f.line = cur().line;
                f.type = type();
                f.name = expect(Token::Ident).text;
                expect(";");
                d->fields.push_back(f);
            }
        } else {
            fail("expected a declaration, found '" + cur().text + "'");
        }
        expect(";");
        return d;
    }

    // Keeps methods in the order written, which is the order Model later numbers them in. Types
    // may be declared between methods and go to nested.
    std::unique_ptr<Decl> interfaceDecl() {
        expectWord("interface");
        auto d = std::make_unique<Decl>();
        d->kind = Decl::Kind::Interface;
        d->package = &pkg_;
        d->line = cur().line;
        d->name = expect(Token::Ident).text;
        d->file = file_;
        if (isWord("extends")) {
            next();
            d->extends = type();
            // Checks only that the parent is a name. Whether it denotes an interface is known once
            // Model has resolved it.
            if (d->extends->kind != Type::Kind::Named) {
                fail("an interface extends an interface");
            }
        }
        expect("{");
        while (!accept("}")) {
            skipAnnotations();
            if (isWord("enum") || isWord("struct")) {
                // The nested type points back at this Decl. That stays correct on return, because
                // the unique_ptr moves and the object does not.
                d->nested.push_back(typeDecl(d.get()));
                continue;
            }
            Method m;
            m.line = cur().line;
            if (isWord("oneway")) {
                m.oneway = true;
                next();
            }
            m.name = expect(Token::Ident).text;
            m.args = params();
            if (isWord("generates")) {
                next();
                // A oneway call has no reply to carry results, so even an empty `generates ()` is
                // refused.
                if (m.oneway) {
                    fail("oneway method " + m.name + " cannot have results");
                }
                m.results = params();
            }
            expect(";");
            d->methods.push_back(m);
        }
        // Unlike after an enum or struct, the semicolon after an interface is optional.
        accept(";");
        return d;
    }

    // Checks that a value fits the enum's type and returns it as 64 bits, sign-extended for signed
    // types. Some values outside the range are reinterpreted: in int8_t, 0x80 (128) becomes 128 -
    // 256 = -128, and in uint8_t, -1 becomes 255. Others fail, such as 300 in either type.
    uint64_t fitToUnderlying(uint64_t v, Scalar s, const std::string& name) {
        int bits = 64;
        bool isSigned = false;
        switch (s) {
            case Scalar::Int8:
                bits = 8, isSigned = true;
                break;
            case Scalar::Uint8:
                bits = 8;
                break;
            case Scalar::Int16:
                bits = 16, isSigned = true;
                break;
            case Scalar::Uint16:
                bits = 16;
                break;
            case Scalar::Int32:
                bits = 32, isSigned = true;
                break;
            case Scalar::Uint32:
                bits = 32;
                break;
            case Scalar::Int64:
                isSigned = true;
                break;
            default:
                break;
        }
        // Every 64-bit pattern is valid for a 64-bit type, and the shifts below would be undefined
        // for this width.
        if (bits == 64) {
            return v;
        }
        int64_t sv = int64_t(v);
        bool ok = isSigned ? (sv >= -(int64_t(1) << (bits - 1)) && sv < (int64_t(1) << (bits - 1)))
                           : (sv >= 0 && sv < (int64_t(1) << bits));
        // A negative literal in an unsigned enum, or an unsigned literal that sets the sign bit of
        // a signed one, keeps its bit pattern.
        if (!ok && !isSigned && sv < 0 && sv >= -(int64_t(1) << (bits - 1))) {
            return v & ((uint64_t(1) << bits) - 1);
        }
        // The comparison uses the unsigned v, so a negative number too small for the type is huge
        // here and falls through to the error. For int32_t, 0xFFFFFFFF passes and becomes -1.
        if (!ok && isSigned && v < (uint64_t(1) << bits)) {
            return uint64_t(sv - (int64_t(1) << bits));
        }
        if (!ok) {
            fail("value of " + name + " does not fit its enum's type");
        }
        return v;
    }

    // Constant expressions of enum values and array sizes, in 64-bit two's complement.
    uint64_t constExpr(const std::vector<EnumMember>& scope) { return binary(scope, 0); }

    // A higher number binds tighter, in the same relative order as in C++. Punctuation that is not
    // a binary operator gives -1, which is how an expression ends at ',', '}', ']' or ')'.
    static int precedence(const std::string& op) {
        static const std::map<std::string, int> p = {
            {"||", 1}, {"&&", 2}, {"|", 3}, {"^", 4},  {"&", 5},  {"==", 6},
            {"!=", 6}, {"<", 7},  {">", 7}, {"<=", 7}, {">=", 7}, {"<<", 8},
            {">>", 8}, {"+", 9},  {"-", 9}, {"*", 10}, {"/", 10}, {"%", 10},
        };
        auto it = p.find(op);
        return it == p.end() ? -1 : it->second;
    }

    // Precedence climbing: reads an operand, then folds in operators that bind at least as tightly
    // as minPrec. In 1 + 2 * 3, the right side of '+' is read with minimum 10, takes the '*' as
    // well and yields 6, for a total of 7.
    uint64_t binary(const std::vector<EnumMember>& scope, int minPrec) {
        uint64_t lhs = unary(scope);
        for (;;) {
            if (cur().kind != Token::Punct) {
                return lhs;
            }
            std::string op = cur().text;
            int prec = precedence(op);
            if (prec < 0 || prec < minPrec) {
                return lhs;
            }
            next();
            // The minimum of prec + 1 makes operators of equal rank group to the left: 10 - 3 - 2
            // takes only 3 as the right side, giving 7 and then 5.
            uint64_t rhs = binary(scope, prec + 1);
            // Values are kept unsigned so that sums and products wrap. Order comparisons and right
            // shifts use these signed views, so that -1 < 0 holds and -8 >> 1 is -4.
            int64_t sl = int64_t(lhs), sr = int64_t(rhs);
            if (op == "|")
                lhs |= rhs;
            else if (op == "^")
                lhs ^= rhs;
            else if (op == "&")
                lhs &= rhs;
            else if (op == "||")
                lhs = lhs || rhs;
            else if (op == "&&")
                lhs = lhs && rhs;
            else if (op == "==")
                lhs = lhs == rhs;
            else if (op == "!=")
                lhs = lhs != rhs;
            else if (op == "<")
                lhs = sl < sr;
            else if (op == ">")
                lhs = sl > sr;
            else if (op == "<=")
                lhs = sl <= sr;
            else if (op == ">=")
                lhs = sl >= sr;
            else if (op == "<<")
                lhs = rhs >= 64 ? 0 : lhs << rhs;
            else if (op == ">>")
                lhs = rhs >= 64 ? (sl < 0 ? ~uint64_t(0) : 0) : uint64_t(sl >> rhs);
            else if (op == "+")
                lhs += rhs;
            else if (op == "-")
                lhs -= rhs;
            else if (op == "*")
                lhs *= rhs;
            else {
                if (rhs == 0) {
                    fail("division by zero");
                }
                lhs = op == "/" ? uint64_t(sl / sr) : uint64_t(sl % sr);
            }
        }
    }

    // Prefix operators apply to the next operand only, before any binary operator: -2 + 3 is 1.
    // Parentheses start a fresh expression at the lowest precedence.
    uint64_t unary(const std::vector<EnumMember>& scope) {
        if (accept("-"))
            return uint64_t(0) - unary(scope);
        if (accept("+"))
            return unary(scope);
        if (accept("~"))
            return ~unary(scope);
        if (accept("!"))
            return !unary(scope);
        if (accept("(")) {
            uint64_t v = constExpr(scope);
            expect(")");
            return v;
        }
        if (cur().kind == Token::Number) {
            std::string text = cur().text;
            next();
            // Suffixes are dropped because stoull would stop at them; 10UL is read as 10. Neither
            // letter is a hex digit, so hex values lose nothing.
            while (!text.empty() && (text.back() == 'u' || text.back() == 'U' ||
                                     text.back() == 'l' || text.back() == 'L')) {
                text.pop_back();
            }
            try {
                size_t used = 0;
                // Base 0 lets the prefix choose the base: 0x10 is 16, 010 is 8. stoull stops at
                // the first character it cannot use, and the check on used turns such leftovers
                // into an error, as for 12ab.
                uint64_t v = std::stoull(text, &used, 0);
                if (used != text.size()) {
                    fail("bad number '" + text + "'");
                }
                return v;
            } catch (const std::logic_error&) {
                fail("bad number '" + text + "'");
            }
        }
        if (cur().kind == Token::Ident) {
            std::string name = cur().text;
            next();
            // Only members of the enum being parsed are in scope; constants of other enums are
            // unknown here.
            for (const auto& m : scope) {
                if (m.name == name) {
                    return m.value;
                }
            }
            fail("unknown constant " + name);
        }
        fail("expected a constant, found '" + cur().text + "'");
    }

    std::string file_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    Package& pkg_;
};

}  // namespace

// Appends to pkg, so calling it for each file in turn gathers a whole package. Declarations keep
// the address of pkg, which therefore must not move afterwards.
void parseFile(const std::string& file, const std::string& text, Package& pkg) {
    Parser(file, text, pkg).run();
}

}  // namespace halgen
