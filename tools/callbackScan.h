// Finds the script callbacks the engine's sources call: the literal
// function names at Con::executef, Con::executeFunctionf, Con::execute and
// Con::executeFunction (an argument array whose element 0 is a literal),
// and Con::evaluate of a literal "name(...)". A name held in a local
// variable counts the literals assigned to it; a name that is a parameter
// of the calling function or lambda counts the literals its callers in the
// same folder pass (through a wrapper of the wrapper too). Names built at
// run time (bound keys, data-block state scripts) are no callbacks of the
// engine and are skipped; so is a call commented away.

#ifndef TOOLS_CALLBACKSCAN_H
#define TOOLS_CALLBACKSCAN_H

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace CallbackScan
{
struct Source
{
   std::string path;
   std::string text;
};

struct Call
{
   std::string path;
   int line = 0;
   std::string name;
   // A global function rather than a method of the object called.
   bool global = false;
   // The class whose member function (or console method, or class body)
   // makes the call; empty in a free function called from no member.
   std::string owner = {};
   // The object argument as written ("this", "mDataBlock", "image.dataBlock")
   // and the class its declaration names ("PlayerData" for a member declared
   // "PlayerData* mDataBlock" in the owner or a base of it); empty when no
   // declaration is found.
   std::string object = {};
   std::string objectType = {};
};

namespace detail
{
inline bool isWordChar(char c)
{
   return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

inline bool isIdentifier(const std::string& text)
{
   if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
   return std::all_of(text.begin(), text.end(), isWordChar);
}

inline std::string trim(const std::string& text)
{
   size_t begin = 0;
   size_t end = text.size();
   while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
      begin++;
   while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
      end--;
   return text.substr(begin, end - begin);
}

// The end of the string or character literal that opens at `at`.
inline size_t literalEnd(const std::string& text, size_t at)
{
   const char quote = text[at];
   size_t i = at + 1;
   while (i < text.size() && text[i] != quote && text[i] != '\n')
      i += text[i] == '\\' ? 2 : 1;
   return std::min(i + 1, text.size());
}
} // namespace detail

// The text with every comment turned into spaces; line breaks and literals
// stay where they are.
inline std::string stripComments(const std::string& text)
{
   std::string out = text;
   size_t i = 0;
   while (i < out.size())
   {
      const char c = out[i];
      if (c == '"' || c == '\'')
         i = detail::literalEnd(out, i);
      else if (c == '/' && i + 1 < out.size() && out[i + 1] == '/')
      {
         while (i < out.size() && out[i] != '\n')
            out[i++] = ' ';
      }
      else if (c == '/' && i + 1 < out.size() && out[i + 1] == '*')
      {
         const size_t end = out.find("*/", i + 2);
         const size_t stop = end == std::string::npos ? out.size() : end + 2;
         for (; i < stop; i++)
            if (out[i] != '\n') out[i] = ' ';
      }
      else
         i++;
   }
   return out;
}

namespace detail
{
// The top-level arguments of the call whose "(" is at `open`, and the index
// just past its ")".
inline std::vector<std::string> splitArguments(const std::string& text, size_t open, size_t* end = nullptr)
{
   std::vector<std::string> arguments;
   std::string current;
   int depth = 0;
   size_t i = open;
   for (; i < text.size(); i++)
   {
      const char c = text[i];
      if (c == '"' || c == '\'')
      {
         const size_t stop = literalEnd(text, i);
         current += text.substr(i, stop - i);
         i = stop - 1;
         continue;
      }
      if (c == '(' || c == '[' || c == '{')
      {
         if (depth++ == 0) continue;
      }
      else if (c == ')' || c == ']' || c == '}')
      {
         if (--depth == 0) break;
      }
      else if (c == ',' && depth == 1)
      {
         arguments.push_back(trim(current));
         current.clear();
         continue;
      }
      current += c;
   }
   if (!trim(current).empty() || !arguments.empty()) arguments.push_back(trim(current));
   if (end) *end = i + 1;
   return arguments;
}

// The names in an expression made of string literals only (one, or the
// branches of a condition); empty for anything computed.
inline std::vector<std::string> literalNames(const std::string& expression)
{
   std::vector<std::string> names;
   bool sawLiteral = false;
   size_t i = 0;
   // A condition before "?" may be anything; the branches must be literals.
   const size_t question = expression.find('?');
   std::string branches = expression;
   if (question != std::string::npos && expression.find('"') > question)
      branches = expression.substr(question + 1);
   while (i < branches.size())
   {
      const char c = branches[i];
      if (c == '"')
      {
         const size_t stop = literalEnd(branches, i);
         const std::string name = branches.substr(i + 1, stop - i - 2);
         if (!isIdentifier(name)) return {};
         names.push_back(name);
         sawLiteral = true;
         i = stop;
      }
      else if (c == ':' || std::isspace(static_cast<unsigned char>(c)))
         i++;
      else
         return {};
   }
   return sawLiteral ? names : std::vector<std::string>();
}

inline int lineOf(const std::string& text, size_t at)
{
   return 1 +
          static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The positions of `word` followed by "(" as a whole word; the returned
// positions are those of the "(".
inline std::vector<size_t> callsOf(const std::string& text, const std::string& word)
{
   std::vector<size_t> opens;
   size_t at = text.find(word);
   while (at != std::string::npos)
   {
      const size_t after = at + word.size();
      const bool startsWord = at == 0 || !isWordChar(text[at - 1]);
      size_t open = after;
      while (open < text.size() && std::isspace(static_cast<unsigned char>(text[open])))
         open++;
      if (startsWord && (after >= text.size() || !isWordChar(text[after])) && open < text.size() &&
          text[open] == '(')
         opens.push_back(open);
      at = text.find(word, after);
   }
   return opens;
}

// The function or lambda whose body holds `at`: its name, the position of
// its body's "{" and its parameter names; empty name at file scope.
struct Enclosing
{
   std::string name;
   size_t body = 0;
   std::vector<std::string> parameters;
   std::string parameterList;
};

inline std::vector<std::string> parameterNames(const std::string& list)
{
   std::vector<std::string> names;
   int depth = 0;
   std::string current;
   auto finish = [&]()
   {
      std::string parameter = trim(current.substr(0, current.find('=')));
      current.clear();
      size_t end = parameter.size();
      size_t begin = end;
      while (begin > 0 && isWordChar(parameter[begin - 1]))
         begin--;
      // A declaration has a type before the name.
      const std::string before = trim(parameter.substr(0, begin));
      names.push_back(before.empty() ? std::string() : parameter.substr(begin, end - begin));
   };
   for (char c : list)
   {
      if (c == '<' || c == '(')
         depth++;
      else if (c == '>' || c == ')')
         depth--;
      if (c == ',' && depth == 0)
         finish();
      else
         current += c;
   }
   if (!trim(current).empty()) finish();
   return names;
}

// The "{" positions open at `at`, innermost last.
inline std::vector<size_t> openBraces(const std::string& text, size_t at)
{
   std::vector<size_t> open;
   for (size_t i = 0; i < at; i++)
   {
      const char c = text[i];
      if (c == '"' || c == '\'')
         i = literalEnd(text, i) - 1;
      else if (c == '{')
         open.push_back(i);
      else if (c == '}' && !open.empty())
         open.pop_back();
   }
   return open;
}

// The function or lambda whose body opens at `brace`: false when the brace
// opens something else. `qualifier` gets the class of "Class::name(".
inline bool functionAt(const std::string& text, size_t brace, Enclosing* function, std::string* qualifier)
{
   static const std::set<std::string> keywords = {"if",    "for",    "while", "switch",
                                                  "catch", "return", "sizeof"};
   qualifier->clear();
   // Back over "const", "mutable", "override", "noexcept" and a trailing
   // return type to the ")" of the parameter list.
   size_t i = brace;
   while (i > 0 && text[i - 1] != ')' && text[i - 1] != ';' && text[i - 1] != '{' && text[i - 1] != '}' &&
          (isWordChar(text[i - 1]) || std::isspace(static_cast<unsigned char>(text[i - 1])) ||
           std::string("-><:*&").find(text[i - 1]) != std::string::npos))
      i--;
   if (i == 0 || text[i - 1] != ')') return false;
   // Back to the matching "(".
   size_t close = i - 1;
   int depth = 0;
   size_t j = close + 1;
   while (j > 0)
   {
      j--;
      if (text[j] == ')')
         depth++;
      else if (text[j] == '(' && --depth == 0)
         break;
   }
   if (depth != 0) return false;
   const std::string list = text.substr(j + 1, close - j - 1);
   size_t k = j;
   while (k > 0 && std::isspace(static_cast<unsigned char>(text[k - 1])))
      k--;
   std::string name;
   if (k > 0 && text[k - 1] == ']')
   {
      // A lambda: "auto name = [captures](parameters)".
      const size_t capture = text.rfind('[', k - 1);
      if (capture == std::string::npos) return false;
      size_t e = capture;
      while (e > 0 && std::isspace(static_cast<unsigned char>(text[e - 1])))
         e--;
      if (e > 0 && text[e - 1] == '=') e--;
      while (e > 0 && std::isspace(static_cast<unsigned char>(text[e - 1])))
         e--;
      size_t b = e;
      while (b > 0 && isWordChar(text[b - 1]))
         b--;
      name = text.substr(b, e - b);
   }
   else
   {
      size_t b = k;
      while (b > 0 && isWordChar(text[b - 1]))
         b--;
      name = text.substr(b, k - b);
      // Constructor initialisers and control statements are not functions.
      if (name.empty() || keywords.count(name)) return false;
      if (b >= 2 && text[b - 1] == ':' && text[b - 2] == ':')
      {
         size_t q = b - 2;
         while (q > 0 && isWordChar(text[q - 1]))
            q--;
         *qualifier = text.substr(q, b - 2 - q);
      }
   }
   *function = {name, brace, parameterNames(list), list};
   return true;
}

inline Enclosing enclosingFunction(const std::string& text, size_t at)
{
   const std::vector<size_t> open = openBraces(text, at);
   for (auto brace = open.rbegin(); brace != open.rend(); ++brace)
   {
      Enclosing function;
      std::string qualifier;
      if (functionAt(text, *brace, &function, &qualifier)) return function;
   }
   return {};
}

// The class whose code holds `at`: the "Class" of the innermost enclosing
// "Class::name(...) {", the first argument of a console method's macro, or
// the class or struct whose body holds it; empty in free functions.
inline std::string ownerAt(const std::string& text, size_t at)
{
   const std::vector<size_t> open = openBraces(text, at);
   for (auto brace = open.rbegin(); brace != open.rend(); ++brace)
   {
      Enclosing function;
      std::string qualifier;
      if (functionAt(text, *brace, &function, &qualifier))
      {
         if (!qualifier.empty()) return qualifier;
         if (function.name.rfind("ConsoleMethod", 0) == 0)
         {
            const size_t macro = text.rfind(function.name, *brace);
            const std::vector<std::string> arguments = splitArguments(text, text.find('(', macro));
            if (!arguments.empty() && isIdentifier(arguments[0])) return arguments[0];
         }
         continue;
      }
      // "class Name : public Base {" or "struct Name {".
      size_t start = *brace;
      while (start > 0 && text[start - 1] != ';' && text[start - 1] != '{' && text[start - 1] != '}')
         start--;
      const std::string head = text.substr(start, *brace - start);
      for (const char* keyword : {"class", "struct"})
      {
         size_t word = head.find(keyword);
         while (word != std::string::npos &&
                ((word > 0 && isWordChar(head[word - 1])) || isWordChar(head[word + std::strlen(keyword)])))
            word = head.find(keyword, word + 1);
         if (word == std::string::npos) continue;
         size_t b = word + std::strlen(keyword);
         while (b < head.size() && std::isspace(static_cast<unsigned char>(head[b])))
            b++;
         size_t e = b;
         while (e < head.size() && isWordChar(head[e]))
            e++;
         if (e > b) return head.substr(b, e - b);
      }
   }
   return {};
}

// The type named in a declaration of `name` in `text` ("Type* name",
// "const Type& name", or "Type* name(" when `call`), the last one before
// `before`; empty when there is none.
inline std::string declaredTypeIn(const std::string& text, const std::string& name, bool call, size_t before)
{
   std::string found;
   if (!isIdentifier(name)) return found;
   size_t at = text.find(name);
   while (at != std::string::npos && at < before)
   {
      const size_t after = at + name.size();
      if ((at == 0 || !isWordChar(text[at - 1])) && (after >= text.size() || !isWordChar(text[after])))
      {
         size_t n = after;
         while (n < text.size() && std::isspace(static_cast<unsigned char>(text[n])))
            n++;
         const bool follows =
             n < text.size() &&
             (call ? text[n] == '(' : std::string(";,)=[:").find(text[n]) != std::string::npos);
         size_t p = at;
         while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1])))
            p--;
         if (follows && p > 0 && (text[p - 1] == '*' || text[p - 1] == '&'))
         {
            p--;
            while (p > 0 && std::isspace(static_cast<unsigned char>(text[p - 1])))
               p--;
            size_t b = p;
            while (b > 0 && isWordChar(text[b - 1]))
               b--;
            const std::string type = text.substr(b, p - b);
            if (isIdentifier(type) && type != "const" && type != "auto") found = type;
         }
      }
      at = text.find(name, after);
   }
   return found;
}

// The body of the definition of class or struct `name` in `text` and its
// first public base; false when `text` does not define it.
inline bool classBody(const std::string& text, const std::string& name, std::string* body, std::string* base)
{
   for (const char* keyword : {"class ", "struct "})
   {
      const std::string head = std::string(keyword) + name;
      size_t at = text.find(head);
      while (at != std::string::npos)
      {
         const size_t after = at + head.size();
         const size_t stop = text.find_first_of(";{(", after);
         if ((at == 0 || !isWordChar(text[at - 1])) && after < text.size() && !isWordChar(text[after]) &&
             stop != std::string::npos && text[stop] == '{')
         {
            int depth = 0;
            size_t end = stop;
            for (; end < text.size(); end++)
            {
               if (text[end] == '"' || text[end] == '\'')
                  end = literalEnd(text, end) - 1;
               else if (text[end] == '{')
                  depth++;
               else if (text[end] == '}' && --depth == 0)
                  break;
            }
            *body = text.substr(stop, end - stop);
            base->clear();
            const std::string bases = text.substr(after, stop - after);
            const size_t pub = bases.find("public");
            if (pub != std::string::npos)
            {
               size_t b = pub + 6;
               while (b < bases.size() && !isWordChar(bases[b]))
                  b++;
               size_t e = b;
               while (e < bases.size() && isWordChar(bases[e]))
                  e++;
               *base = bases.substr(b, e - b);
            }
            return true;
         }
         at = text.find(head, after);
      }
   }
   return false;
}

// The last identifier of an object expression ("image.dataBlock" gives
// "dataBlock", "getDataBlock()" gives "getDataBlock" and a call).
inline std::string lastIdentifier(const std::string& expression, bool* call)
{
   size_t end = expression.size();
   *call = false;
   if (end >= 2 && expression[end - 1] == ')' && expression.find('(') != std::string::npos)
   {
      end = expression.rfind('(');
      *call = true;
   }
   size_t begin = end;
   while (begin > 0 && isWordChar(expression[begin - 1]))
      begin--;
   return expression.substr(begin, end - begin);
}

// The literals assigned to `variable` between `from` and `to`
// ("variable = ..." or an initialiser).
inline std::vector<std::string> assignedNames(const std::string& text, size_t from, size_t to,
                                              const std::string& variable)
{
   std::vector<std::string> names;
   const std::string part = text.substr(from, to - from);
   size_t at = part.find(variable);
   while (at != std::string::npos)
   {
      const size_t after = at + variable.size();
      if ((at == 0 || !isWordChar(part[at - 1])) && after < part.size() && !isWordChar(part[after]))
      {
         size_t i = after;
         while (i < part.size() && std::isspace(static_cast<unsigned char>(part[i])))
            i++;
         if (i < part.size() && part[i] == '=' && (i + 1 >= part.size() || part[i + 1] != '='))
         {
            const size_t end = part.find(';', i);
            for (const std::string& name : literalNames(trim(part.substr(i + 1, end - i - 1))))
               names.push_back(name);
         }
      }
      at = part.find(variable, after);
   }
   return names;
}

inline std::string folderOf(const std::string& path)
{
   const size_t slash = path.find_last_of("/\\");
   return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
} // namespace detail

// Every callback name found, in file order; `sources` are whole files.
inline std::vector<Call> scan(const std::vector<Source>& sources)
{
   std::vector<std::string> texts;
   for (const Source& source : sources)
      texts.push_back(stripComments(source.text));

   // Every class and struct body, by name, with its first public base.
   std::map<std::string, std::pair<std::string, std::string>> classes;
   for (const std::string& text : texts)
      for (const char* keyword : {"class ", "struct "})
         for (size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1))
         {
            if (at > 0 && detail::isWordChar(text[at - 1])) continue;
            size_t b = at + std::strlen(keyword);
            while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b])))
               b++;
            size_t e = b;
            while (e < text.size() && detail::isWordChar(text[e]))
               e++;
            const std::string name = text.substr(b, e - b);
            std::string body, base;
            if (detail::isIdentifier(name) && !classes.count(name) &&
                detail::classBody(text, name, &body, &base))
               classes[name] = {body, base};
         }

   // The call into script being followed: its file, place and object.
   size_t directFile = 0;
   size_t directAt = 0;
   std::string directObject;
   // Whether class `name` is `base` or derives from it (first bases only).
   auto derives = [&](std::string name, const std::string& base)
   {
      for (int depth = 0; !name.empty() && depth < 32; depth++)
      {
         if (name == base) return true;
         const auto found = classes.find(name);
         if (found == classes.end()) return false;
         name = found->second.second;
      }
      return false;
   };
   // The type of a member `name` of class `owning` or a base of it.
   auto memberType = [&](std::string owning, const std::string& name, bool call)
   {
      std::string type;
      for (int depth = 0; type.empty() && !owning.empty() && depth < 32; depth++)
      {
         const auto found = classes.find(owning);
         if (found == classes.end()) break;
         type = detail::declaredTypeIn(found->second.first, name, call, std::string::npos);
         owning = found->second.second;
      }
      return type;
   };
   // The type of an expression in the function that holds `at`: a local or
   // a parameter, else a member of the owner class; "a.b" and "a->b" are
   // the member b of a's type.
   std::function<std::string(size_t, size_t, const std::string&, const std::string&)> typeOf =
       [&](size_t file, size_t at, const std::string& expression, const std::string& owner) -> std::string
   {
      const std::string trimmed = detail::trim(expression);
      if (trimmed.empty() || trimmed == "this") return {};
      bool call = false;
      const std::string name = detail::lastIdentifier(trimmed, &call);
      if (!detail::isIdentifier(name)) return {};
      size_t end = trimmed.size() - (call ? trimmed.size() - trimmed.rfind('(') : 0) - name.size();
      std::string prefix = trimmed.substr(0, end);
      if (prefix.size() >= 2 && prefix.compare(prefix.size() - 2, 2, "->") == 0)
         return memberType(typeOf(file, at, prefix.substr(0, prefix.size() - 2), owner), name, call);
      if (!prefix.empty() && prefix.back() == '.')
         return memberType(typeOf(file, at, prefix.substr(0, prefix.size() - 1), owner), name, call);
      if (!detail::trim(prefix).empty()) return {};
      const std::string& text = texts[file];
      size_t from = 0;
      for (size_t brace : detail::openBraces(text, at))
      {
         detail::Enclosing function;
         std::string qualifier;
         if (!detail::functionAt(text, brace, &function, &qualifier)) continue;
         from = text.find_last_of(";}", brace);
         from = from == std::string::npos ? 0 : from;
         break;
      }
      const std::string type =
          detail::declaredTypeIn(text.substr(from, at - from), name, call, std::string::npos);
      return type.empty() ? memberType(owner, name, call) : type;
   };
   // A data block held as a base class's pointer (GameBase's mDataBlock) is
   // the data block class of the owner ("Player" has "PlayerData"), or of
   // the nearest base of it that has one.
   auto narrowDataBlock = [&](const std::string& type, const std::string& owner)
   {
      if (!derives(type, "SimDataBlock")) return type;
      std::string owning = owner;
      for (int depth = 0; !owning.empty() && depth < 32; depth++)
      {
         const std::string data = owning + "Data";
         if (classes.count(data) && data != type && derives(data, type)) return data;
         if (data == type) return type;
         const auto found = classes.find(owning);
         if (found == classes.end()) break;
         owning = found->second.second;
      }
      return type;
   };
   // The owner at `at`; in a free function, the class of its first
   // parameter that names one ("void notifyGroup(Trigger* trigger, ...)").
   auto ownerOf = [&](size_t file, size_t at)
   {
      const std::string owner = detail::ownerAt(texts[file], at);
      if (!owner.empty()) return owner;
      for (size_t brace : detail::openBraces(texts[file], at))
      {
         detail::Enclosing function;
         std::string qualifier;
         if (!detail::functionAt(texts[file], brace, &function, &qualifier)) continue;
         for (const std::string& parameter : function.parameters)
         {
            const std::string type =
                detail::declaredTypeIn(function.parameterList, parameter, false, std::string::npos);
            if (!type.empty() && classes.count(type)) return type;
         }
         break;
      }
      return std::string();
   };

   std::vector<Call> calls;
   auto add = [&](size_t file, size_t at, const std::string& name, bool global)
   {
      Call found{sources[file].path, detail::lineOf(texts[file], at), name, global};
      if (!global)
      {
         found.owner = ownerOf(directFile, directAt);
         if (found.owner.empty()) found.owner = ownerOf(file, at);
         found.object = directObject;
         found.objectType =
             narrowDataBlock(typeOf(directFile, directAt, directObject, found.owner), found.owner);
      }
      calls.push_back(found);
   };
   // A wrapper passes its parameter `index` on as the callback's name; its
   // callers in the same folder name the callbacks, or pass a parameter of
   // their own on (a wrapper of the wrapper, followed a few levels deep).
   std::function<void(size_t, const std::string&, size_t, bool, int)> wrapper =
       [&](size_t file, const std::string& function, size_t index, bool global, int depth)
   {
      const std::string folder = detail::folderOf(sources[file].path);
      for (size_t other = 0; other < sources.size(); other++)
      {
         if (detail::folderOf(sources[other].path) != folder) continue;
         for (size_t open : detail::callsOf(texts[other], function))
         {
            const std::vector<std::string> arguments = detail::splitArguments(texts[other], open);
            if (index >= arguments.size()) continue;
            for (const std::string& name : detail::literalNames(arguments[index]))
               add(other, open, name, global);
            if (depth >= 3 || !detail::isIdentifier(arguments[index])) continue;
            const detail::Enclosing outer = detail::enclosingFunction(texts[other], open);
            // Its own definition calls nothing.
            if (outer.name.empty() || outer.name == function) continue;
            for (size_t i = 0; i < outer.parameters.size(); i++)
               if (outer.parameters[i] == arguments[index]) wrapper(other, outer.name, i, global, depth + 1);
         }
      }
   };
   // The name argument of a call at `at`: literals, or a parameter of a
   // wrapper, or a local variable assigned literals.
   auto named = [&](size_t file, size_t at, const std::string& argument, bool global)
   {
      const std::vector<std::string> names = detail::literalNames(argument);
      for (const std::string& name : names)
         add(file, at, name, global);
      if (!names.empty() || !detail::isIdentifier(argument)) return;
      const detail::Enclosing function = detail::enclosingFunction(texts[file], at);
      if (function.name.empty()) return;
      for (size_t i = 0; i < function.parameters.size(); i++)
         if (function.parameters[i] == argument)
         {
            wrapper(file, function.name, i, global, 1);
            return;
         }
      for (const std::string& name : detail::assignedNames(texts[file], function.body, at, argument))
         add(file, at, name, global);
   };

   struct Form
   {
      const char* call;
      size_t nameIndex;
      bool global;
      bool array;
   };
   static const Form forms[] = {
       {"Con::executef", 2, false, false},
       {"Con::executeFunctionf", 1, true, false},
       {"Con::execute", 2, false, true},
       {"Con::executeFunction", 1, true, true},
   };
   for (size_t file = 0; file < sources.size(); file++)
   {
      const std::string& text = texts[file];
      for (const Form& form : forms)
         for (size_t open : detail::callsOf(text, form.call))
         {
            const std::vector<std::string> arguments = detail::splitArguments(text, open);
            if (form.nameIndex >= arguments.size()) continue;
            directFile = file;
            directAt = open;
            directObject = form.global ? std::string() : arguments[0];
            if (!form.array)
            {
               named(file, open, arguments[form.nameIndex], form.global);
               continue;
            }
            // An argument array: the literal its element 0 is given.
            const std::string array = arguments[form.nameIndex];
            if (!detail::isIdentifier(array)) continue;
            const detail::Enclosing function = detail::enclosingFunction(text, open);
            for (const std::string& name : detail::assignedNames(text, function.body, open, array + "[0]"))
               add(file, open, name, form.global);
            // Or its initialiser: "array[n] = {"name", ...}".
            const std::string body = text.substr(function.body, open - function.body);
            size_t declared = body.find(array + "[");
            while (declared != std::string::npos)
            {
               const size_t brace = body.find_first_of("{;", declared);
               if (brace != std::string::npos && body[brace] == '{' &&
                   body.substr(declared, brace - declared).find('=') != std::string::npos)
               {
                  const std::vector<std::string> items = detail::splitArguments(body, brace);
                  if (!items.empty())
                     for (const std::string& name : detail::literalNames(items[0]))
                        add(file, open, name, form.global);
               }
               declared = body.find(array + "[", declared + 1);
            }
         }
      // Script text that starts with a call: "name(...);".
      for (const char* evaluate : {"Con::evaluate", "Con::evaluatef"})
         for (size_t open : detail::callsOf(text, evaluate))
         {
            const std::vector<std::string> arguments = detail::splitArguments(text, open);
            if (arguments.empty() || arguments[0].size() < 2 || arguments[0][0] != '"') continue;
            const std::string script = arguments[0].substr(1);
            size_t end = 0;
            while (end < script.size() && detail::isWordChar(script[end]))
               end++;
            if (end > 0 && end < script.size() && script[end] == '(' &&
                detail::isIdentifier(script.substr(0, end)))
               add(file, open, script.substr(0, end), true);
         }
   }
   // A wrapper called from several places is met once per call of it.
   auto key = [](const Call& c)
   { return std::make_tuple(c.path, c.line, c.name, c.global, c.owner, c.objectType); };
   std::sort(calls.begin(), calls.end(), [&](const Call& a, const Call& b) { return key(a) < key(b); });
   calls.erase(std::unique(calls.begin(), calls.end(),
                           [&](const Call& a, const Call& b) { return key(a) == key(b); }),
               calls.end());
   return calls;
}

// The class a call on an object is made on, whose page must list it: the
// class its object is declared as (a data block's class for a call on the
// data block), else the owner class that makes it (for `this`, and for an
// object that may be of any class, declared as a SimObject). `isClass`
// tells the console classes; empty when neither is one.
inline std::string targetClass(const Call& call, const std::function<bool(const std::string&)>& isClass)
{
   if (!call.objectType.empty() && call.objectType != "SimObject" && isClass(call.objectType))
      return call.objectType;
   return isClass(call.owner) ? call.owner : std::string();
}

// The calls the reference does not list: a call on an object must be
// listed on the class it is made on (`targetClass`; the pairs are class
// and name), a global one among the global callbacks. Names the engine
// defines itself (`isNative`) are calls of its own functions, not
// callbacks.
inline std::vector<Call> unlisted(const std::vector<Call>& calls,
                                  const std::set<std::pair<std::string, std::string>>& objectCallbacks,
                                  const std::set<std::string>& globalCallbacks,
                                  const std::function<bool(const std::string&)>& isClass,
                                  const std::function<bool(const Call&)>& isNative)
{
   std::vector<Call> missing;
   for (const Call& call : calls)
   {
      const bool listed = call.global ? globalCallbacks.count(call.name) != 0
                                      : objectCallbacks.count({targetClass(call, isClass), call.name}) != 0;
      if (!listed && !(isNative && isNative(call))) missing.push_back(call);
   }
   return missing;
}
} // namespace CallbackScan

#endif
