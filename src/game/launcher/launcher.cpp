// The launcher's record, its command line and settings file, its
// preferences, the screen built in code and the queue of effects the
// launcher thread hands to the main thread.

#include "game/launcher/launcher.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/fileStream.h"
#include "core/stringTable.h"
#include "core/version.h"
#include "gui/controls/guiBitmapButtonCtrl.h"
#include "gui/controls/guiBitmapCtrl.h"
#include "gui/controls/guiMLTextCtrl.h"
#include "gui/controls/guiProgressCtrl.h"
#include "gui/controls/guiTextCtrl.h"
#include "gui/controls/guiTextEditCtrl.h"
#include "gui/core/guiCanvas.h"
#include "gui/core/guiTypes.h"
#include "math/mRandom.h"
#include "platform/idleWait.h"
#include "platform/platform.h"
#include "platform/platformAssert.h"
#include "platform/platformPath.h"
#include "platform/platformString.h"
#include "platform/platformTime.h"
#include "platform/platformWindow.h"

LauncherState gLauncherRecord;
// Points at the record handed to startLauncherFrontEnd from its first step on, and
// stopLauncherFrontEnd sets it back to null as its last step. It stays set when start-up returns
// false.
LauncherState* gLauncherState = nullptr;

// Every member takes its in-class initialiser, so the global record is complete before any code
// runs.
LauncherState::LauncherState() = default;

LauncherState::~LauncherState()
{
   // Ends a child still running.
   delete child;
}

namespace
{
// ---- effects for the main thread ---------------------------------------------

std::mutex& effectLock()
{
   // A function-local static is built on its first call, so the lock exists whenever the first
   // effect is posted, whatever order the globals are built in.
   static std::mutex lock;
   return lock;
}

std::vector<std::function<void()>>& effectQueue()
{
   // Only ever touched with effectLock held; runLauncherEffects swaps it out, so it is empty again
   // after each drain.
   static std::vector<std::function<void()>> queue;
   return queue;
}

// ---- screen building -----------------------------------------------------------

// The login fields select their whole text when they gain the focus.
class LauncherTextEditCtrl : public GuiTextEditCtrl
{
public:
   // Select-all happens only on the call that moves the keyboard focus into this field, not on
   // calls made while it already has the focus.
   void setFirstResponder() override
   {
      const bool had = isFirstResponder();
      // Taking the keyboard runs the last holder's scripts, which may
      // delete this field.
      SimObjectHold hold(this);
      GuiTextEditCtrl::setFirstResponder();
      // All three checks are needed: isRemoved catches a field deleted by the previous holder's
      // scripts, which the hold keeps in memory; had and isFirstResponder limit the select-all to
      // a real change of focus, so a repeated call leaves the current selection alone.
      if (!isRemoved() && !had && isFirstResponder()) selectAllText();
   }
   using GuiTextEditCtrl::setFirstResponder;
};

void setField(SimObject* object, const char* field, const char* value)
{
   // Field names go through the string table before they reach setDataField, and the null is the
   // array index, so the plain field is the one set. The value is given as script text, e.g. "0 0
   // 0 255" for a colour.
   object->setDataField(gStringTable->insert(field), nullptr, value);
}

// Registers object under name (none when null). A control's onAdd runs
// a script, which may delete it: false then as when it is refused, and the
// object is gone. A refused object is deleted here.
bool registerKept(SimObject* object, const char* name)
{
   // Held before registration so that a script deleting the object in onAdd cannot free its memory
   // before isDeleted and isRemoved are read below.
   object->hold();
   const bool registered = name ? object->registerObject(name) : object->registerObject();
   // Read while the hold is in place; when true, the release below frees the object, so this
   // function must not delete it too.
   const bool deleted = object->isDeleted();
   const bool kept = registered && !object->isRemoved();
   // Frees it when a script deleted it.
   object->release();
   // An object is freed exactly once: by the release when a script deleted it, or here when
   // registration refused it or it was removed without being deleted. The caller must not touch
   // the pointer after a false return.
   if (!kept && !deleted) delete object;
   return kept;
}

struct ProfileField
{
   const char* name;
   const char* value;
};

// Returns null when registration fails, and the profile is freed by then; every caller that uses
// the result tests it first. A null name registers the profile without a name; only the progress
// bar profile does that.
GuiControlProfile* makeProfile(const char* name, const std::vector<ProfileField>& fields)
{
   GuiControlProfile* profile = new GuiControlProfile;
   profile->setModStaticFields(true);
   for (const ProfileField& field : fields)
      setField(profile, field.name, field.value);
   if (!registerKept(profile, name))
   {
      // An unnamed profile has no name to print, so the message says which profile it was instead.
      Con::errorf("Launcher - cannot register the profile %s.", name ? name : "of the progress bar");
      return nullptr;
   }
   return profile;
}

// The fields the centred text profiles share; each names what it changes.
const ProfileField TextProfileFields[] = {{"fontType", "Arial"},
                                          {"fontSize", "12"},
                                          {"fontColor", "0 0 0 255"},
                                          {"fontColorHL", "100 100 100 255"},
                                          {"fontColorNA", "100 100 100 255"},
                                          {"fontColorSEL", "100 100 100 255"},
                                          {"fillColor", "207 207 207 0"},
                                          {"fillColorHL", "227 227 227 255"},
                                          {"borderColor", "0 0 0 255"},
                                          {"borderColorHL", "50 50 50 255"},
                                          {"fontColorLink", "48 236 247 255"},
                                          {"fontColorLinkHL", "255 255 255 255"},
                                          {"border", "0"},
                                          {"justify", "center"},
                                          {"autoSizeWidth", "0"},
                                          {"autoSizeHeight", "0"},
                                          {"modal", "1"},
                                          {"tab", "0"},
                                          {"canKeyFocus", "1"}};

// Starts from a copy of the shared table and overwrites the value of each field a change names; a
// change whose name is not in the table is ignored, not added. For errorGuiProfile, fontColor,
// fontColorLink and fontColorLinkHL change, and the other sixteen fields keep their shared values.
GuiControlProfile* makeTextProfile(const char* name, std::initializer_list<ProfileField> changes)
{
   std::vector<ProfileField> fields(std::begin(TextProfileFields), std::end(TextProfileFields));
   for (const ProfileField& change : changes)
      for (ProfileField& field : fields)
         if (std::strcmp(field.name, change.name) == 0) field.value = change.value;
   return makeProfile(name, fields);
}

// Expands a script file name as the script console would; names that do
// not fit are kept as given.
std::string expandName(const char* name)
{
   // Con::expandFilename reports false when the expanded name does not fit in these 256 bytes; the
   // name is then used unexpanded.
   char buffer[256];
   if (Con::expandFilename(name, buffer, sizeof(buffer))) return buffer;
   return name;
}

// The fields are set in a fixed order: sizing first, then the caller's fields, then Visible. A
// Visible among the caller's fields is therefore overwritten by the visible argument, and a caller
// that wants other sizing sets it again after this returns, as the progress bar does.
template <class T>
T* makeControl(T* control, const char* name, GuiControlProfile* profile, S32 x, S32 y, S32 width, S32 height,
               bool visible, std::initializer_list<ProfileField> fields = {})
{
   // The static-field flag is set before any setField call on the control.
   control->setModStaticFields(true);
   control->setControlProfile(profile);
   control->mBounds.set(x, y, width, height);
   setField(control, "HorizSizing", "right");
   setField(control, "VertSizing", "bottom");
   for (const ProfileField& field : fields)
      setField(control, field.name, field.value);
   setField(control, "Visible", visible ? "1" : "0");
   // Registration comes last, after every field is set. On failure registerKept has already freed
   // the control, so the null return is the only pointer the caller keeps.
   if (!registerKept(control, name))
   {
      Con::errorf("Launcher - cannot register the control %s.", name);
      return nullptr;
   }
   return control;
}

// With expand false the bitmap path is used exactly as given; only backgroundGui is built that
// way.
GuiBitmapCtrl* makeBitmap(const char* name, GuiControlProfile* profile, S32 x, S32 y, S32 width, S32 height,
                          const char* bitmap, bool visible, bool expand = true)
{
   const std::string file = expand ? expandName(bitmap) : std::string(bitmap);
   return makeControl(new GuiBitmapCtrl, name, profile, x, y, width, height, visible,
                      {{"bitmap", file.c_str()}});
}

// Every button starts hidden. A null command becomes an empty Command, as for the accept button.
GuiBitmapButtonCtrl* makeButton(const char* name, GuiControlProfile* profile, S32 x, S32 y, S32 width,
                                S32 height, const char* bitmap, const char* command)
{
   const std::string file = expandName(bitmap);
   return makeControl(new GuiBitmapButtonCtrl, name, profile, x, y, width, height, false,
                      {{"bitmap", file.c_str()}, {"Command", command ? command : ""}});
}

// The SimObjectPtr is already null when the object was deleted elsewhere, so deleteObject is only
// called on a live object; the pointer is cleared either way.
template <class T> void deleteControl(SimObjectPtr<T>& control)
{
   if (control) control->deleteObject();
   control = nullptr;
}

// Deletes each control that is in no group (one a script moved elsewhere
// is the script's now) and clears every pointer.
template <class... Controls> void letGoOf(Controls&... controls)
{
   // A control that is still in a group goes with that group when the group is deleted. Only an
   // ungrouped one, which nothing else would free, is deleted here.
   const auto letGo = [](auto& control)
   {
      if (control && !control->getGroup()) control->deleteObject();
      control = nullptr;
   };
   (letGo(controls), ...);
}

// A null child is a control whose creation failed, and a null parent means mainScreenGui failed;
// either way nothing is added.
void addChild(GuiControl* parent, GuiControl* child)
{
   if (parent && child) parent->addObject(child);
}

// In order; each pointer is read at its turn, as adding one may run a
// script.
template <class... Children>
void addChildren(const SimObjectPtr<GuiControl>& parent, const Children&... children)
{
   (addChild(parent, children), ...);
}

// Splits text at blanks into the argument table.
void addTokens(LauncherState& state, const std::string& line)
{
   // Only the space character separates tokens, so a tab stays inside a token. Runs of spaces
   // count as one separator: "a  b" gives the two tokens "a" and "b".
   size_t start = 0;
   while (start < line.size())
   {
      while (start < line.size() && line[start] == ' ')
         start++;
      size_t end = start;
      while (end < line.size() && line[end] != ' ')
         end++;
      // The end > start test drops the empty token that trailing spaces would give. Each token is
      // still subject to the count and length limits of addLauncherArgument.
      if (end > start) addLauncherArgument(state, line.substr(start, end - start).c_str());
      start = end;
   }
}

// The three "-webserver" parts, kept whole: host names are often longer
// than the 15 characters such buffers were once given.
void applyWebServer(const char* value)
{
   // The value is split at colons, and empty parts are dropped rather than kept in their place.
   // "host:http:8080" sets server host, protocol http and port 8080, but "host::80" gives only the
   // two parts host and 80, so 80 becomes the protocol and the port is left alone.
   std::vector<std::string> parts;
   std::string text = value;
   size_t start = 0;
   // The <= lets a trailing colon end cleanly. For "host:", start reaches 5, find gives npos, end
   // is 5, nothing is pushed and the loop breaks.
   while (start <= text.size())
   {
      const size_t colon = text.find(':', start);
      const size_t end = colon == std::string::npos ? text.size() : colon;
      if (end > start) parts.push_back(text.substr(start, end - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
   }
   if (parts.size() >= 1) Con::setVariable("$RankServer::server", parts[0].c_str());
   if (parts.size() >= 2) Con::setVariable("$RankServer::protocol", parts[1].c_str());
   // Parts beyond the third are ignored.
   if (parts.size() >= 3) Con::setIntVariable("$RankServer::port", Platform::stringToInt(parts[2].c_str()));
}

void launcherPreferencesPath(char* buffer, U32 size)
{
   // The preferences file sits in the same folder as launchersettings.dat, under the user data and
   // save-game directories.
   Platform::stringPrintf(buffer, size, "%s/%s/launcherPrefs.cs", Platform::getUserDataDirectory(),
                          currentSaveGameDirectory());
}
} // namespace

// ---- command line and settings file --------------------------------------------

bool addLauncherArgument(LauncherState& state, const char* token)
{
   // index is the number of tokens stored so far, while place counts every token offered, skipped
   // ones included. A warning therefore numbers a token by its place in the input.
   // startLauncherFrontEnd resets both counters before the settings file is read.
   const S32 index = state.argumentCount;
   const S32 place = ++state.argumentsOffered;
   // The token itself is never printed: it may be a password.
   if (index >= LauncherState::MaxArguments)
   {
      Con::warnf("Launcher - more than %d arguments; argument %d skipped.", S32(LauncherState::MaxArguments),
                 place);
      return false;
   }
   // The length limit leaves room for the terminator: a 255-character token is stored and a
   // 256-character one is skipped.
   if (std::strlen(token) >= LauncherState::ArgumentSize)
   {
      Con::warnf("Launcher - argument %d is longer than %d characters; skipped.", place,
                 S32(LauncherState::ArgumentSize) - 1);
      return false;
   }
   Platform::stringPrintf(state.arguments[index], LauncherState::ArgumentSize, "%s", token);
   // A count of at most 32 always fits in the S8.
   state.argumentCount = S8(index + 1);
   return true;
}

void getLauncherSettingsPath(char* buffer, U32 size)
{
   Platform::stringPrintf(buffer, size, "%s/%s/%s", Platform::getUserDataDirectory(),
                          currentSaveGameDirectory(), "launchersettings.dat");
}

void readLauncherSettingsFile(LauncherState& state, const char* path)
{
   // A missing file returns here, before anything is opened or written, so no settings file is
   // created.
   if (!Platform::isFile(path)) return;
   FileStream in;
   if (!in.open(path, FileStream::AccessRead)) return;
   const U32 size = in.getStreamSize();
   std::string text(size, '\0');
   // An empty file counts as read completely. A failed read returns before the rewrite below, so
   // that file keeps its contents and is read again on the next start.
   const bool complete = size == 0 || in.read(size, &text[0]);
   in.close();
   if (!complete) return;

   size_t start = 0;
   while (start < text.size())
   {
      // Lines end at CR or LF. The empty line between the two characters of a CRLF pair is dropped
      // by the line.empty() test, as is a line of one space, which is what the rewrite below
      // leaves.
      size_t end = text.find_first_of("\r\n", start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (!line.empty() && line != " ") addTokens(state, line);
      // When end is text.size() this moves past the end and the loop stops.
      start = end + 1;
   }

   // One blank line: the file serves a single start.
   FileStream out;
   // The file is overwritten with the three bytes space, CR, LF. On the next start its single line
   // is " ", which is skipped, so no tokens come from it until it is written again.
   if (out.open(path, FileStream::AccessWrite))
   {
      out.write(3, " \r\n");
      out.close();
   }
}

void applyLauncherArguments(LauncherState& state)
{
   // The pass-through text is rebuilt from empty on each call.
   state.passThrough[0] = 0;
   const S32 count = state.argumentCount;
   for (S32 i = 0; i < count; ++i)
   {
      const char* option = state.arguments[i];
      // An option that takes a value uses the next token whatever that token is, and the empty
      // string when the option is last. "-username -password x" sets the username to "-password",
      // and x then goes to the pass-through text.
      const char* value = i + 1 < count ? state.arguments[i + 1] : "";
      // stringCompareNoCase returns 0 on a match, so options are recognised in any letter case.
      if (!Platform::stringCompareNoCase(option, "-webserver"))
      {
         applyWebServer(value);
         ++i;
      }
      else if (!Platform::stringCompareNoCase(option, "-bwlimit"))
      {
         Con::setIntVariable("$RSYNC::bwlimit", Platform::stringToInt(value));
         ++i;
      }
      else if (!Platform::stringCompareNoCase(option, "-timeout"))
      {
         Con::setIntVariable("$RSYNC::timeout", Platform::stringToInt(value));
         ++i;
      }
      else if (!Platform::stringCompareNoCase(option, "-dedicated"))
         state.dedicated = true;
      else if (!Platform::stringCompareNoCase(option, "-compile"))
         Con::executeFunctionf(1, "compileMode");
      else if (!Platform::stringCompareNoCase(option, "-username"))
      {
         // The username and password are stored as given, with no check.
         Con::setVariable("$LoggedIn_username", value);
         ++i;
      }
      else if (!Platform::stringCompareNoCase(option, "-password"))
      {
         Con::setVariable("$LoggedIn_password", value);
         ++i;
      }
      else
      {
         const size_t used = std::strlen(state.passThrough);
         // The + 1 is the space that follows each token, and >= keeps a byte for the terminator.
         // With 1000 bytes used, a 23-character token is skipped (1024) and a 22-character one is
         // stored, filling 1023 bytes. A skipped token does not stop shorter ones after it, and
         // its warning gives its place in the table, i + 1.
         if (used + std::strlen(option) + 1 >= LauncherState::PassThroughSize)
         {
            Con::warnf("Launcher - the arguments for the game exceed %d characters; argument %d skipped.",
                       S32(LauncherState::PassThroughSize) - 1, i + 1);
            continue;
         }
         // Each token is followed by a space, so non-empty pass-through text always ends in one.
         Platform::stringPrintf(state.passThrough + used, U32(LauncherState::PassThroughSize - used), "%s ",
                                option);
      }
   }
}

void writeLauncherPreferences(bool alwaysAppend)
{
   char path[1024];
   launcherPreferencesPath(path, sizeof(path));
   // The first export passes false and so replaces the file; the next two pass true and append to
   // it. The port has to go first: with alwaysAppend false the two appends run only when this
   // export left a file behind.
   Con::executeFunctionf(4, "export", "$RankServer::port", path, "false");
   if (alwaysAppend || Platform::isFile(path))
      Con::executeFunctionf(4, "export", "$RankServer::protocol", path, "true");
   if (alwaysAppend || Platform::isFile(path))
      Con::executeFunctionf(4, "export", "$pref::allowGameToLaunch", path, "true");
}

// ---- front end ----------------------------------------------------------------

bool startLauncherFrontEnd(LauncherState& state, S32 argc, const char** argv)
{
   // Set first so that everything called during start-up, scripts included, reaches the record
   // through the pointer.
   gLauncherState = &state;
   setRandomSeed(S32(Platform::getRealMilliseconds()));

   // A second instance stops here, with a friendly assert dialog, before any variable, log or file
   // is touched.
   if (!Platform::ensureSingleInstance("DrovikTestLauncher"))
   {
      PlatformAssert::processAssert(PlatformAssert::Friendly, __FILE__, __LINE__,
                                    "Kestrova Games Launcher is already running. Only one instance can be "
                                    "running at one time. Click OK to exit.",
                                    "Kestrova Games Launcher Already Running!");
      return false;
   }

   // The window is fixed at 640 x 480, windowed and OpenGL, before it is made further down. The
   // transfer limits set here are defaults, which the -bwlimit and -timeout arguments applied
   // later replace.
   Con::setVariable("$pref::Video::resolution", "640 480 32");
   Con::setBoolVariable("$pref::Video::fullScreen", false);
   Con::setVariable("$pref::Video::displayDevice", "OpenGL");
   Con::setBoolVariable("$pref::Video::allowOpenGL", true);
   Con::setBoolVariable("$pref::Video::allowD3D", false);
   Con::setIntVariable("$RSYNC::bwlimit", 150);
   Con::setIntVariable("$RSYNC::timeout", 160);
   // The tool runs by full path: Debian's, or the installation's own.
   state.installFolder = Platform::getCurrentDirectory();
   // On Windows the tool is expected in the current directory; on other systems a fixed system
   // path is used.
   if (Platform::getHostPathMode() == Platform::PathMode::Windows)
      Con::setVariable("$RSYNC::program", (state.installFolder + "/rsync.exe").c_str());
   else
      Con::setVariable("$RSYNC::program", "/usr/bin/rsync");

   // checkNetwork.cs runs before the preferences are written, so the file holds the variables as
   // they are after the script. Values given with -webserver are applied only later, so they are
   // not in the file written here.
   Con::executeFunctionf(2, "exec", "data/checkNetwork.cs");

   writeLauncherPreferences(false);

   // patcher.log beside the preferences; the lines printed so far go first.
   Con::setSaveGameDirectory(currentSaveGameDirectory());
   Con::setLogFileName("patcher.log");
   Con::setLogMode(6);

   // Both counters are cleared, then the settings-file tokens take table slots before the
   // command-line tokens. A long settings file can therefore use up the 32 slots and leave later
   // command-line tokens skipped. argv[0] is not added.
   state.argumentCount = 0;
   state.argumentsOffered = 0;
   char settingsPath[1024];
   getLauncherSettingsPath(settingsPath, sizeof(settingsPath));
   readLauncherSettingsFile(state, settingsPath);
   for (S32 i = 1; i < argc; ++i)
      addLauncherArgument(state, argv[i]);
   applyLauncherArguments(state);

   Platform::initWindowAndVideo(640, 480, "Play Kestrova Games");
   GuiCanvas* canvas = new GuiCanvas;
   Canvas = canvas;
   // When registration fails, the global canvas pointer is cleared before the canvas is deleted,
   // so no pointer to the freed canvas is left.
   if (!canvas->registerObject("Canvas"))
   {
      Con::errorf("Launcher - cannot register the canvas.");
      Canvas = nullptr;
      delete canvas;
      return false;
   }

   // The screen is built after the canvas exists, so buildLauncherScreen can make it the canvas
   // content. The network check script starts only once the screen is in place.
   buildLauncherScreen(state);
   Con::executeFunctionf(1, "CheckNetwork_tryAgain");
   return true;
}

void buildLauncherScreen(LauncherState& s)
{
   // The profiles are created before the controls that use them. Each may be null, and makeControl
   // then gets a null profile.
   s.defaultGuiProfile = makeTextProfile("defaultGuiProfile", {});
   s.errorGuiProfile = makeTextProfile("errorGuiProfile", {{"fontColor", "255 0 0 255"},
                                                           {"fontColorLink", "58 121 186 255"},
                                                           {"fontColorLinkHL", "255 255 0 255"}});
   s.leftJustifyGuiProfile = makeProfile("leftJustifyGuiProfile", {{"fontType", "Arial Bold"},
                                                                   {"fontSize", "14"},
                                                                   {"fontColor", "255 255 255 255"},
                                                                   {"fontColorHL", "100 100 100 255"},
                                                                   {"fontColorNA", "100 100 100 255"},
                                                                   {"fontColorSEL", "100 100 100 255"},
                                                                   {"fillColor", "207 207 207 255"},
                                                                   {"fillColorHL", "227 227 227 255"},
                                                                   {"borderColor", "0 0 0 255"},
                                                                   {"borderColorHL", "50 50 50 255"},
                                                                   {"border", "0"},
                                                                   {"justify", "left"},
                                                                   {"autoSizeWidth", "0"},
                                                                   {"autoSizeHeight", "0"},
                                                                   {"modal", "1"},
                                                                   {"tab", "0"},
                                                                   {"canKeyFocus", "1"}});

   // Read at each use: a control's onAdd may have deleted it.
   const auto def = [&s]() -> GuiControlProfile* { return s.defaultGuiProfile; };
   // mainScreenGui covers the whole 640 x 480 window and is the parent that every other control is
   // added to below.
   s.mainScreenGui = makeControl(new GuiControl, "mainScreenGui", def(), 0, 0, 640, 480, true);
   // The background is the one bitmap named as given.
   s.backgroundGui =
       makeBitmap("backgroundGui", def(), 0, 0, 640, 480, "data/images/background", true, false);
   // The dialog parts start hidden; the dialog pages decide which of them show.
   s.dialogPopupBG = makeBitmap("dialogPopupBG", def(), 0, 0, 640, 480, "data/images/dialogBox", false);
   // Quit and cancel share one spot, as do accept, OK, try-again and launch, so only visibility
   // decides which button of a group is seen.
   s.quitButton = makeButton("quitButton", def(), 154, 338, 85, 34, "data/images/exit", "quit();");
   s.cancelButton =
       makeButton("cancelButton", def(), 154, 338, 85, 34, "data/images/cancel", "showLoginPage(false);");
   // The accept button has no command here; its Command is empty.
   s.acceptButton = makeButton("acceptButton", def(), 408, 338, 85, 34, "data/images/accept", nullptr);
   s.okButton =
       makeButton("okButton", def(), 408, 338, 85, 34, "data/images/OK", "showDialogPage(\"DIALOG_NONE\");");
   // The extra fields are set only when the button was created. Enter triggers the same command as
   // a click.
   if (s.okButton)
   {
      setField(s.okButton, "AltCommand", "showDialogPage(\"DIALOG_NONE\");");
      setField(s.okButton, "Accelerator", "enter");
   }
   s.tryAgainButton = makeButton("tryAgainButton", def(), 408, 338, 85, 34, "data/images/tryAgain",
                                 "CheckNetwork_retryAgain();");
   s.launchGameButton =
       makeButton("launchGameButton", def(), 408, 338, 85, 34, "data/images/launch", "LaunchGame();");
   s.progressBarBG = makeBitmap("progressBarBG", def(), 249, 343, 233, 24, "data/images/progressBG", false);
   // The bitmap path is expanded before the profile is built, and the profile is registered
   // without a name.
   const std::string progressBitmap = expandName("data/images/progressBar");
   s.progressBarProfile = makeProfile(nullptr, {{"fontType", "Arial"},
                                                {"fontSize", "12"},
                                                {"fontColor", "0 0 0 255"},
                                                {"fontColorHL", "100 100 100 255"},
                                                {"fontColorNA", "100 100 100 255"},
                                                {"fontColorSEL", "100 100 100 255"},
                                                {"fillColor", "207 207 207 255"},
                                                {"fillColorHL", "227 227 227 255"},
                                                {"borderColor", "0 0 0 255"},
                                                {"borderColorHL", "50 50 50 255"},
                                                {"opaque", "0"},
                                                {"border", "0"},
                                                {"justify", "center"},
                                                {"modal", "1"},
                                                {"hasBitmapArray", "1"},
                                                {"tab", "0"},
                                                {"canKeyFocus", "0"},
                                                {"bitmap", progressBitmap.c_str()}});
   // The progress bar is built without a name for its profile, so it can only be reached through
   // this record.
   s.progressBar =
       makeControl(new GuiProgressCtrl, "progressBar", s.progressBarProfile, 252, 347, 227, 20, false);
   // The centred sizing overrides the right and bottom sizing that makeControl set. The bar starts
   // at 0.
   if (s.progressBar)
   {
      setField(s.progressBar, "HorizSizing", "center");
      setField(s.progressBar, "VertSizing", "center");
      s.progressBar->setScriptValue("0.0");
   }
   s.guiProgressTextProfile = makeTextProfile("guiProgressTextProfile", {{"fontColor", "27 95 99 255"}});
   // The text has the same bounds as the bar and is added after it, so it is drawn on top of the
   // bar.
   s.progressText = makeControl(new GuiTextCtrl, "progressText", s.guiProgressTextProfile, 252, 347, 227, 20,
                                false, {{"text", "Progress"}});
   // The three icons share one spot; as with the buttons, visibility picks which one is seen.
   s.dialogIcon = makeBitmap("dialogIcon", def(), 147, 192, 75, 60, "data/images/iconInfo", false);
   s.dialogWarnIcon = makeBitmap("dialogWarnIcon", def(), 147, 192, 75, 60, "data/images/iconWarning", false);
   s.dialogStopIcon = makeBitmap("dialogStopIcon", def(), 147, 192, 75, 60, "data/images/iconStop", false);
   // The y of -4 puts the top of the box slightly above the window edge.
   s.versionText = makeControl(new GuiTextCtrl, "versionText", s.leftJustifyGuiProfile, 2, -4, 353, 25, true,
                               {{"text", VersionStrings::getGameVersion()}});
   s.loginPopupBG = makeBitmap("loginPopupBG", def(), 11, 100, 618, 259, "data/images/loginBox", false);
   s.loginSubmitButton = makeButton("loginSubmitButton", def(), 405, 244, 202, 42, "data/images/largeLogin",
                                    "loginToLauncher();");
   s.loginQuitButton =
       makeButton("loginQuitButton", def(), 405, 293, 202, 42, "data/images/largeExit", "quit();");
   s.loginForgotPasswordButton = makeButton("loginForgotPasswordButton", def(), 167, 293, 202, 42,
                                            "data/images/largeRemindMe", "forgotPasswordClicked();");
   s.loginSignupButton =
       makeButton("loginSignupButton", def(), 167, 244, 202, 42, "data/images/largeSignup", "showWebsite();");

   // One field list fills both edit profiles. The two differ only in tab: 1 for ClearBG, which the
   // login fields use, and 0 for ClearNT, which the reminder field uses.
   const ProfileField editFields[] = {{"fontType", "Arial"},
                                      {"fontSize", "18"},
                                      {"fontColor", "0 0 0 255"},
                                      {"fontColorHL", "200 200 200 255"},
                                      {"fontColorNA", "100 100 100 255"},
                                      {"fontColorSEL", "200 200 200 255"},
                                      {"fillColor", "207 207 207 255"},
                                      {"fillColorHL", "100 100 100 255"},
                                      {"borderColor", "0 0 0 255"},
                                      {"borderColorHL", "50 50 50 255"},
                                      {"cursorColor", "0 0 0 255"},
                                      {"border", "0"},
                                      {"justify", "left"},
                                      {"autoSizeWidth", "0"},
                                      {"autoSizeHeight", "0"},
                                      {"textOffset", "0 2"},
                                      {"modal", "1"},
                                      {"opaque", "0"},
                                      {"canKeyFocus", "1"},
                                      {"numbersOnly", "0"}};
   // Unlike makeProfile, these two are registered empty and filled afterwards. Each setField is
   // guarded because either profile may be null.
   s.textEditProfileClearBG = makeProfile("GuiTextEditProfileClearBG", {});
   s.textEditProfileClearNT = makeProfile("GuiTextEditProfileClearNT", {});
   for (const ProfileField& field : editFields)
   {
      if (s.textEditProfileClearBG) setField(s.textEditProfileClearBG, field.name, field.value);
      if (s.textEditProfileClearNT) setField(s.textEditProfileClearNT, field.name, field.value);
   }
   if (s.textEditProfileClearBG) setField(s.textEditProfileClearBG, "tab", "1");
   if (s.textEditProfileClearNT) setField(s.textEditProfileClearNT, "tab", "0");

   // The explicit GuiTextEditCtrl type makes makeControl return the base pointer the record holds,
   // while the object built is the select-all field. Enter in either login field runs
   // loginToLauncher.
   s.loginUsernameTextEdit = makeControl<GuiTextEditCtrl>(
       new LauncherTextEditCtrl, "loginUsernameTextEdit", s.textEditProfileClearBG, 410, 135, 185, 24, false,
       {{"AltCommand", "loginToLauncher();"}, {"Accelerator", "enter"}, {"sinkAllKeyEvents", "0"}});
   s.loginPasswordTextEdit = makeControl<GuiTextEditCtrl>(new LauncherTextEditCtrl, "loginPasswordTextEdit",
                                                          s.textEditProfileClearBG, 410, 183, 185, 24, false,
                                                          {{"AltCommand", "loginToLauncher();"},
                                                           {"Accelerator", "enter"},
                                                           {"sinkAllKeyEvents", "0"},
                                                           {"password", "1"}});
   s.forgotUsernameBG =
       makeBitmap("forgotUsernameBG", def(), 221, 281, 201, 41, "data/images/textInput", false);
   // A plain edit control, so it does not select its text on focus; Escape goes back to the login
   // page.
   s.forgotUsernameTextEdit = makeControl(new GuiTextEditCtrl, "forgotUsernameTextEdit",
                                          s.textEditProfileClearNT, 229, 289, 185, 24, false,
                                          {{"AltCommand", "sendPasswordReminder();"},
                                           {"Accelerator", "enter"},
                                           {"escapeCommand", "showLoginPage(false);"},
                                           {"sinkAllKeyEvents", "0"}});
   s.dialogTitle = makeControl(new GuiMLTextCtrl, "dialogTitle", def(), 223, 202, 263, 24, false);
   s.dialogText = makeControl(new GuiMLTextCtrl, "dialogText", def(), 223, 229, 258, 24, false);
   // Unlike the other dialog parts, this one starts visible, with empty text.
   s.dialogInfoText = makeControl(new GuiTextCtrl, "dialogInfoText", s.errorGuiProfile, 141, 318, 359, 34,
                                  true, {{"text", ""}});

   // The order of the children is the drawing order, from the background first to the reminder
   // field last. Null pointers are skipped, so a failed control simply leaves a gap.
   addChildren(s.mainScreenGui, s.backgroundGui, s.versionText, s.loginPopupBG, s.loginSubmitButton,
               s.loginQuitButton, s.loginForgotPasswordButton, s.loginSignupButton, s.loginUsernameTextEdit,
               s.loginPasswordTextEdit, s.dialogPopupBG, s.dialogIcon, s.dialogWarnIcon, s.dialogStopIcon,
               s.dialogTitle, s.dialogText, s.dialogInfoText, s.quitButton, s.cancelButton, s.acceptButton,
               s.okButton, s.tryAgainButton, s.launchGameButton, s.progressBarBG, s.progressBar,
               s.progressText, s.forgotUsernameBG, s.forgotUsernameTextEdit);

   // When the canvas or mainScreenGui is missing, the screen is built but never shown.
   if (Canvas && s.mainScreenGui) Canvas->setContent(s.mainScreenGui);

   std::string arrow = expandName("data/images/arrow");
   GuiCursor* cursor = new GuiCursor;
   cursor->setModStaticFields(true);
   setField(cursor, "bitmapName", arrow.c_str());
   // On failure registerKept has already freed the cursor, and s.cursor stays null, so the canvas
   // keeps its own cursor.
   if (registerKept(cursor, "defaultCursor"))
      s.cursor = cursor;
   else
      Con::errorf("Launcher - cannot register the cursor.");
   if (Canvas && s.cursor) Canvas->setCursor(s.cursor);
}

void stopLauncherFrontEnd(LauncherState& s)
{
   // The atomic state is read once, so both tests below see the same value even while the launcher
   // thread changes it.
   const S32 state = s.state;
   // While the game is being checked or updated, $pref::allowGameToLaunch is set to false and
   // written to launcherPrefs.cs, appending even when the file is missing, before the transfer
   // tool is stopped.
   if (state == GAME_CHECK || state == GAME_UPDATE)
   {
      Con::setBoolVariable("$pref::allowGameToLaunch", false);
      writeLauncherPreferences(true);
      terminateRsyncProcess(&s);
   }

   // The canvas lets go of the cursor even when a script deleted it.
   if (Canvas) Canvas->setCursor(nullptr);
   // The cursor goes first, once the canvas no longer points at it.
   deleteControl(s.cursor);
   // These controls are deleted on their own before mainScreenGui; the pointers are cleared, so
   // letGoOf below does not see them.
   deleteControl(s.progressBar);
   deleteControl(s.progressText);
   deleteControl(s.versionText);
   deleteControl(s.quitButton);
   deleteControl(s.tryAgainButton);
   deleteControl(s.launchGameButton);
   // Deleting the parent deletes every child still in it.
   deleteControl(s.mainScreenGui);
   // The remaining controls went with mainScreenGui; one never added to it
   // (the screen was deleted while it was built) goes now.
   letGoOf(s.backgroundGui, s.dialogPopupBG, s.dialogIcon, s.dialogWarnIcon, s.dialogStopIcon, s.loginPopupBG,
           s.progressBarBG, s.forgotUsernameBG, s.loginSubmitButton, s.loginQuitButton,
           s.loginForgotPasswordButton, s.loginSignupButton, s.cancelButton, s.acceptButton, s.okButton,
           s.loginUsernameTextEdit, s.loginPasswordTextEdit, s.forgotUsernameTextEdit, s.dialogTitle,
           s.dialogText, s.dialogInfoText);
   // Cleared only after every control is gone.
   gLauncherState = nullptr;
}

// ---- effects for the main thread ----------------------------------------------------

void postLauncherEffect(std::function<void()> effect)
{
   // The push happens under the lock, so posting is allowed from any thread.
   std::lock_guard<std::mutex> lock(effectLock());
   effectQueue().push_back(std::move(effect));
   // Wakes a main loop that is waiting idle, so the effect runs on its next pass.
   Platform::wakeUp();
}

void runLauncherEffects()
{
   // The queue is swapped out under the lock and the effects run outside it. An effect may
   // therefore post another effect without deadlock; that one waits for the next drain.
   std::vector<std::function<void()>> due;
   {
      std::lock_guard<std::mutex> lock(effectLock());
      due.swap(effectQueue());
   }
   for (std::function<void()>& effect : due)
      effect();
}

void clearLauncherEffects()
{
   // Only effects still in the queue are dropped. Effects that runLauncherEffects has already
   // swapped out still run.
   std::lock_guard<std::mutex> lock(effectLock());
   effectQueue().clear();
}
