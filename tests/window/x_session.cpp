/*
 * Runs a program on a private Xvfb display and drives it as a user would, through X requests and
 * synthetic key events. The server object starts Xvfb and opens the one connection, which the
 * window manager and program objects borrow, so it has to outlive them. A program is started
 * first, then its window has to be found by process id before keys, pictures, resizing or drops
 * have a target. Startup failures are kept as a text and not thrown. Waiting is done by polling
 * against a deadline on the steady clock.
 */
#include "tests/window/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace tunedeck::xtest {
namespace {

using Clock = std::chrono::steady_clock;

// An upper bound for Xvfb and for dwm alike; both waits end as soon as the answer arrives or the
// process is seen to be gone.
constexpr milliseconds kServerPatience{10'000};

// An X error (a window gone between two requests) is no reason to end the test.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

std::optional<pid_t> windowPid(Display* display, Window window) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // A window without the property still answers Success, but with no data, so both have to be
  // checked before the value is read.
  if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return std::nullopt;
  std::optional<pid_t> pid;
  // Xlib hands out format 32 items as longs, eight bytes each on a 64-bit system, so the value is
  // read as unsigned long and then narrowed.
  if (count == 1 && format == 32) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
  XFree(data);
  return pid;
}

// IsViewable asks more than being mapped: every ancestor must be mapped too. A window that
// vanished meanwhile makes the request fail and counts as not viewable.
bool viewable(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

// On failure the reason is left in why_ and display_ stays null, which is also what the destructor
// goes by.
XServer::XServer() {
  // Xvfb writes its display's number on the descriptor it is given, the
  // pipe's end it alone keeps open.
  int ready[2];
  // Both ends are created close-on-exec, then the flag is taken off the writing end so that it
  // survives into Xvfb. The parent closes its own copy after the start; otherwise the read below
  // would never see end of file if Xvfb died.
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::fcntl(ready[1], F_SETFD, 0) != 0) {
    why_ = "no pipe";
    return;
  }
  test_support::ChildStart start;
  // With -displayfd the server picks a free display number itself, so several test runs can go on
  // side by side.
  start.argv = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"};
  process_ = test_support::ChildProcess(start);
  ::close(ready[1]);
  std::string number;
  const auto giveUp = Clock::now() + kServerPatience;
  // The number may arrive in pieces, and only the newline proves it complete: "1" then "02\n" must
  // become 102, not 1. Polling for 100 ms at a time keeps the deadline in force while nothing
  // comes.
  while (number.find('\n') == std::string::npos && Clock::now() < giveUp) {
    pollfd in{ready[0], POLLIN, 0};
    if (::poll(&in, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    why_ = "Xvfb did not start (is the xvfb package installed?)";
    return;
  }
  name_ = ":" + number.substr(0, number.find('\n'));
  // The handler holds for the whole process. Xlib's default one would exit the test at the first
  // error, such as a request for a window that has just gone.
  XSetErrorHandler(ignoreErrors);
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) why_ = "cannot connect to Xvfb on " + name_;
  int event = 0, error = 0, major = 0, minor = 0;
  // Key presses are sent through XTest, so a server without it is treated like one that could not
  // be reached: the connection is closed and the pointer cleared.
  if (display_ && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    why_ = "the X server has no XTest extension";
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XServer::~XServer() {
  if (display_) XCloseDisplay(display_);
}

WindowManager::WindowManager(const XServer& server) {
  test_support::ChildStart start;
  start.argv = {"dwm"};
  start.environment = {{"DISPLAY", server.name()}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  start.environmentOnly = true;
  process_ = test_support::ChildProcess(start);
  // A window manager that follows the desktop's conventions says so on the root window.
  Display* x = server.display();
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  const auto giveUp = Clock::now() + kServerPatience;
  while (!started_ && Clock::now() < giveUp) {
    // Checked on every round, so a dwm that is missing or quits at once is reported without
    // waiting out the full patience.
    if (!process_.running()) {
      why_ = "dwm did not start (is the dwm package installed?)";
      return;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      // The property holds one window id. Until it is set there is no data, and the loop sleeps
      // and asks again.
      started_ = count == 1;
      XFree(data);
    }
    if (!started_) std::this_thread::sleep_for(milliseconds(50));
  }
  if (!started_) why_ = "dwm did not take the screen";
}

// Only direct children of the root are searched. That is enough with no window manager or with
// dwm, which does not put windows inside frames of its own.
bool XServer::showsWindowTitled(const std::string& title) const {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return false;
  bool shown = false;
  for (unsigned int i = 0; i < count && !shown; ++i) {
    // SDL names its windows in UTF-8, which XFetchName does not read.
    XTextProperty name{};
    // The raw bytes are compared over their stated length, so the title must match whole, and a
    // hidden window with the right title does not count.
    if (XGetWMName(display_, children[i], &name) && name.value) {
      shown = title == std::string(reinterpret_cast<const char*>(name.value), name.nitems) &&
              viewable(display_, children[i]);
      XFree(name.value);
    }
  }
  if (children) XFree(children);
  return shown;
}

// False also when setxkbmap is not installed, since the shell then returns a nonzero status.
bool XServer::setLayout(const std::string& layout) const {
  const std::string command = "setxkbmap -display " + name_ + " -layout " + layout + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

// The log lies beside the folder, not in it: for /tmp/run it is /tmp/run.log, so the program does
// not find it among its own files.
WindowProgram::WindowProgram(const XServer& server, const std::filesystem::path& program,
                             std::vector<std::string> arguments, const std::filesystem::path& folder,
                             const std::vector<std::string>& extraEnvironment)
    : display_(server.display()), log_(folder.string() + ".log") {
  test_support::ChildStart start;
  start.argv = {program.string()};
  start.argv.insert(start.argv.end(), arguments.begin(), arguments.end());
  start.environment = {{"DISPLAY", server.name()},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                       {"HOME", folder.string()},
                       {"LANG", "C.UTF-8"},
                       {"LSAN_OPTIONS", "print_suppressions=0:suppressions=" TUNEDECK_LSAN_SUPPRESSIONS}};
  // An entry given replaces the fixed one of its name.
  for (const std::string& extra : extraEnvironment) {
    const std::string name = extra.substr(0, extra.find('='));
    std::erase_if(start.environment, [&name](const auto& entry) { return entry.first == name; });
    // "LANG=C" gives the name LANG and the value from index 5. An entry with no "=" is all name,
    // and the min keeps the start at the string's end, giving an empty value where substr would
    // otherwise throw.
    start.environment.emplace_back(name, extra.substr(std::min(extra.size(), name.size() + 1)));
  }
  start.environmentOnly = true;
  start.folder = folder;
  start.errors.path = log_.string();
  start.outputToErrors = true;
  start.ownSession = true;  // no controlling terminal at all, as from a desktop menu
  process_ = test_support::ChildProcess(start);
}

// The log is removed with the object, so a test that wants its text has to read it before this.
WindowProgram::~WindowProgram() {
  process_.signal(SIGKILL);
  process_.stop();
  std::error_code ignored;
  std::filesystem::remove(log_, ignored);
}

// The window found is remembered, and the other methods act on it. Without a successful call here
// picture() comes back empty and keys have no target.
bool WindowProgram::waitForWindow(milliseconds timeout) {
  const auto giveUp = Clock::now() + timeout;
  while (Clock::now() < giveUp) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && !window_; ++i) {
        // Matching by process id works whatever the title says. A window without an id yields
        // nullopt, which equals no pid.
        if (windowPid(display_, children[i]) == process_.pid() && viewable(display_, children[i]))
          window_ = children[i];
      }
      if (children) XFree(children);
    }
    if (window_) return true;
    // Asked after the search, so a program that ended without showing a window fails the wait at
    // once.
    if (!running()) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return false;
}

Picture WindowProgram::picture() const {
  Picture picture;
  XWindowAttributes attributes{};
  if (!window_ || !XGetWindowAttributes(display_, window_, &attributes)) return picture;
  // The server refuses to read a window that reaches beyond the screen. The image is then null and
  // the empty picture is returned.
  XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return picture;
  picture.width = attributes.width;
  picture.height = attributes.height;
  picture.pixels.reserve(static_cast<std::size_t>(picture.width * picture.height));
  // Pixels go in row by row, so (x, y) is at y * width + x: in a picture 4 wide, (1, 2) is element
  // 9. The mask keeps the 24 colour bits.
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
  XDestroyImage(image);
  return picture;
}

void WindowProgram::key(const std::string& keyName, bool down) {
  // Without a window manager the keyboard goes where the focus is put.
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  const KeySym symbol = XStringToKeysym(keyName.c_str());
  // The name is an X keysym name such as "Return". It is turned into the key that carries it in
  // the current layout; no modifier is pressed along with it.
  const KeyCode code = XKeysymToKeycode(display_, symbol);
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
  // Waits until the server has processed the event, not until the program has reacted to it; the
  // caller has to wait for the effect.
  XSync(display_, False);
}

// Takes the physical key, so unlike tap() it presses the same key under any layout, which then
// decides what the key means.
void WindowProgram::tapKeyCode(int keyCode) {
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(keyCode), True, CurrentTime);
  XTestFakeKeyEvent(display_, static_cast<unsigned>(keyCode), False, CurrentTime);
  XSync(display_, False);
}

void WindowProgram::press(const std::string& keyName) { key(keyName, true); }
void WindowProgram::release(const std::string& keyName) { key(keyName, false); }

void WindowProgram::tap(const std::string& keyName) {
  press(keyName);
  release(keyName);
}

void WindowProgram::type(const std::string& text) {
  // Fits characters whose keysym name is the character itself, as with letters and digits. The
  // space is named by a word and is translated here.
  for (const char c : text) tap(c == ' ' ? "space" : std::string(1, c));
}

void WindowProgram::coverAndUncover() {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  XSetWindowAttributes white{};
  white.background_pixel = 0xFFFFFF;
  // Keeps a window manager from placing or tiling the cover, which has to lie exactly over the
  // window.
  white.override_redirect = True;
  const Window cover =
      XCreateWindow(display_, DefaultRootWindow(display_), attributes.x, attributes.y,
                    static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height), 0,
                    CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &white);
  XMapRaised(display_, cover);
  XSync(display_, False);
  std::this_thread::sleep_for(milliseconds(200));
  // Taking the cover away makes the server ask for the uncovered area to be drawn again, unless it
  // kept the contents itself.
  XDestroyWindow(display_, cover);
  XSync(display_, False);
}

// Asks the program to close, as a title bar button does; the program decides what follows.
// destroy() instead takes the window away without asking.
void WindowProgram::close() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window_, False, NoEventMask, &event);
  XSync(display_, False);
}

void WindowProgram::destroy() {
  XDestroyWindow(display_, window_);
  XSync(display_, False);
}

std::optional<std::pair<int, int>> WindowProgram::size() const {
  XWindowAttributes attributes{};
  // A window already gone answers with an error; this connection only notes it.
  const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Status got = XGetWindowAttributes(display_, window_, &attributes);
  // Collects any error still on its way while the quiet handler is in place, before the previous
  // one is put back.
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (got == 0) return std::nullopt;
  return std::make_pair(attributes.width, attributes.height);
}

// The colon makes the whole name match. For "VmRSS:   1234 kB" stol skips the blanks and stops at
// the unit, giving 1234. With the process gone the file does not open and the result is nullopt.
std::optional<long> WindowProgram::memoryKilobytes(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field + ":")) continue;
    return std::stol(line.substr(field.size() + 1));
  }
  return std::nullopt;
}

void WindowProgram::resize(int width, int height) {
  // At the top left, so the whole window is on the screen to be read back.
  XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

namespace {

// A file's URI, each byte that is not plainly safe in one written as %XX.
std::string fileUri(const std::filesystem::path& file) {
  std::string uri = "file://";
  for (const char c : file.string()) {
    // isalnum is undefined for negative values, which a plain char holds for bytes above 127. A
    // UTF-8 é thus becomes %C3%A9, and a space %20.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      uri += escaped;
    }
  }
  return uri;
}

}  // namespace

// Plays the source's side of the XDND protocol: enter, position, wait for the status, drop, hand
// over the data when asked, wait for the finish. True means XdndFinished arrived in time.
bool WindowProgram::dropFile(const std::filesystem::path& file, milliseconds timeout) {
  Display* x = display_;
  const Atom selection = XInternAtom(x, "XdndSelection", False);
  const Atom uriList = XInternAtom(x, "text/uri-list", False);
  const Atom finished = XInternAtom(x, "XdndFinished", False);
  const Atom status = XInternAtom(x, "XdndStatus", False);
  const Window root = DefaultRootWindow(x);
  // Never mapped; it exists to own the selection and to be the address the program's answers go
  // to.
  const Window source = XCreateSimpleWindow(x, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x, selection, source, CurrentTime);
  const auto tell = [&](const char* message, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(x, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(x, window_, False, NoEventMask, &event);
    XFlush(x);
  };
  // Version 5, one type given in the message itself.
  tell("XdndEnter", 5L << 24, static_cast<long>(uriList), 0, 0);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, window_, &attributes);
  int middleX = 0;
  int middleY = 0;
  Window child = 0;
  // The protocol wants root coordinates, packed with x in the upper half: (320, 200) is sent as
  // 320 * 65536 + 200 = 20971720.
  XTranslateCoordinates(x, window_, root, attributes.width / 2, attributes.height / 2, &middleX, &middleY, &child);
  tell("XdndPosition", 0, (static_cast<long>(middleX) << 16) | middleY, CurrentTime,
       static_cast<long>(XInternAtom(x, "XdndActionCopy", False)));
  bool dropped = false;
  bool done = false;
  const auto giveUp = Clock::now() + timeout;
  while (!done && Clock::now() < giveUp) {
    // XNextEvent blocks on an empty queue, so it is called only when something is pending;
    // otherwise the timeout could not end the loop.
    if (XPending(x) == 0) {
      std::this_thread::sleep_for(milliseconds(5));
      continue;
    }
    XEvent event{};
    XNextEvent(x, &event);
    // A program may send more than one status; the flag makes sure that only the first is answered
    // with a drop.
    if (event.type == ClientMessage && event.xclient.message_type == status && !dropped) {
      dropped = true;
      tell("XdndDrop", 0, CurrentTime, 0, 0);
    } else if (event.type == SelectionRequest) {
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = request.requestor;
      reply.xselection.selection = request.selection;
      reply.xselection.target = request.target;
      reply.xselection.time = request.time;
      // None tells the requestor that the conversion was refused. It stands for every target but
      // the URI list.
      reply.xselection.property = None;
      if (request.target == uriList) {
        const std::string data = fileUri(file) + "\r\n";
        // The data must be on the requestor's window before the notification goes out, because
        // that is the signal to read it. Each line of a URI list ends in CR LF.
        XChangeProperty(x, request.requestor, request.property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        reply.xselection.property = request.property;
      }
      XSendEvent(x, request.requestor, False, NoEventMask, &reply);
      XFlush(x);
    } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
      done = true;
    }
  }
  XDestroyWindow(x, source);
  XSync(x, False);
  return done;
}

bool WindowProgram::running() { return process_.running(); }

std::optional<pty::ExitStatus> WindowProgram::waitForExit(milliseconds timeout) { return process_.wait(timeout); }

// Reads the file anew on each call, so it can be used while the program still runs. A missing file
// gives an empty string.
std::string WindowProgram::log() const {
  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tunedeck::xtest
