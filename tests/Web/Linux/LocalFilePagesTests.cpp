// A page loaded from a file reads its own folder, and the engine refuses it
// every other local file, with one log line each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fakes/CapturingLogSink.h"
#include "fakes/ManualScheduler.h"
#include "fakes/RecordingUrlOpener.h"
#include "fixtures/ChildProcess.h"
#include "fixtures/MainLoop.h"
#include "fixtures/WallpaperRendererWindow.h"
#include "Foundation/FileAddress.h"
#include "Web/Linux/GioUrlOpener.h"

namespace orvelle {
namespace {

using testing::CapturingLogSink;
using testing::ManualScheduler;
using testing::spinUntil;
using testing::TemporaryFolder;
using testing::writeFile;

// Loads real pages from a temporary folder into one shared web context and checks which local
// files the engine let each page read. It reads the result through computed heights, image sizes,
// fetch results and messages from frames. The context and its folder are made once for the suite
// and deleted after it. Each test gets its own log sink, folder, scheduler and window, and the
// window starts on the built-in wallpaper. Refusals are counted as log lines of refusalPrefix
// followed by a path. story() gathers the window's address and every log message for failure
// output.
constexpr double deadline = 30;
// The address each window is made with, built from the resources folder that the build names.
const std::string builtInAddress = "file://" + std::string(ORVELLE_SOURCE_RESOURCES_DIR) + "/BuiltInWallpaper.html";
// refusalsOf counts log messages made of this text followed by the refused path.
const std::string refusalPrefix = "refused a local file outside the wallpaper page's folder: ";

class LocalFilePagesTests : public ::testing::Test {
 protected:
  // The context outlives every test's window because it is kept through static pointers. It is
  // deleted before its folder, in the reverse of the order of making.
  static void SetUpTestSuite() {
    contextFolder_ = new TemporaryFolder;
    context_ = new SharedWebContext(contextFolder_->file("data"), contextFolder_->file("cache"));
  }
  static void TearDownTestSuite() {
    delete context_;
    delete contextFolder_;
  }

  // Lines that refused `path`.
  int refusalsOf(const std::string& path) const { return log_.count(refusalPrefix + path); }
  // Starts with the window's current address, then adds one indented line per captured log
  // message.
  std::string story() const {
    std::string text = "at " + window_.uri() + "; log:";
    for (const auto& record : log_.records) text += "\n  " + record.message;
    return text;
  }

  static TemporaryFolder* contextFolder_;
  static SharedWebContext* context_;
  CapturingLogSink log_;
  TemporaryFolder files_;
  ManualScheduler scheduler_;
  testing::RecordingUrlOpener opener_;
  // Takes opener_ and scheduler_, which are declared above it and so are built first.
  ExternalAddressLauncher launcher_{opener_, scheduler_};
  // Declared last, so it is built after the scheduler and launcher it is handed and destroyed
  // before them.
  testing::WallpaperRendererWindow window_{*context_, scheduler_, launcher_, 400, 300, builtInAddress};
};

TemporaryFolder* LocalFilePagesTests::contextFolder_ = nullptr;
SharedWebContext* LocalFilePagesTests::context_ = nullptr;

TEST_F(LocalFilePagesTests, APageReadsItsOwnFolderAndNothingOutsideIt) {
  const std::string site = files_.file("site");
  const std::string elsewhere = files_.file("elsewhere");
  g_mkdir_with_parents((site + "/parts").c_str(), 0700);
  g_mkdir_with_parents(elsewhere.c_str(), 0700);
  writeFile(site + "/style.css", "#own { height: 11px; }");
  writeFile(site + "/parts/more.css", "#below { height: 12px; }");
  // outside.css lies beside site, one level up, so the page can reach it only with ../.
  writeFile(files_.file("outside.css"), "#relative { height: 21px; }");
  writeFile(elsewhere + "/absolute.css", "#absolute { height: 22px; }");
  writeFile(files_.file("picture.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>");
  writeFile(files_.file("frame.html"), "<script>parent.postMessage('frame-ran', '*');</script>");
  writeFile(files_.file("secret.txt"), "secret");
  // The page's script starts picture and fetch as pending. picture becomes loaded or refused at
  // the load event, depending on whether the image has a width. fetch becomes the file's text or
  // refused. frame stays silent unless the frame's own script posts frame-ran.
  writeFile(site + "/index.html",
            "<!DOCTYPE html><html><head>"
            "<link rel='stylesheet' href='style.css'><link rel='stylesheet' href='parts/more.css'>"
            "<link rel='stylesheet' href='../outside.css'><link rel='stylesheet' href='" + fileAddressForPath(elsewhere + "/absolute.css") + "'>"
            "</head><body><div id='own'></div><div id='below'></div><div id='relative'></div><div id='absolute'></div>"
            "<img id='picture' src='../picture.svg'><iframe id='frame' src='../frame.html'></iframe>"
            "<script>window.results = { picture: 'pending', frame: 'silent', fetch: 'pending' };"
            "addEventListener('load', function () {"
            "  results.picture = document.getElementById('picture').naturalWidth > 0 ? 'loaded' : 'refused'; });"
            "addEventListener('message', function (e) { if (e.data === 'frame-ran') results.frame = 'ran'; });"
            "fetch('../secret.txt').then(function (r) { return r.text(); })"
            ".then(function (t) { results.fetch = t; }, function () { results.fetch = 'refused'; });"
            "</script></body></html>");
  const std::string page = fileAddressForPath(site + "/index.html");
  window_.renderer().load(page);

  // Waits until both the load event and the fetch have settled; frame has no pending state and is
  // read as it stands afterwards.
  ASSERT_TRUE(spinUntil([&] { return window_.evaluate("window.results && results.picture !== 'pending' && results.fetch !== 'pending'") == "true"; },
                        deadline))
      << window_.evaluate("JSON.stringify(window.results)") << "; " << story();
  struct Rule {
    const char* element;
    const char* height;
  };
  // A stylesheet that was read gives its div the height it sets; an empty div whose sheet was
  // refused computes to 0px.
  const Rule rules[] = {
      {"own", "11px"},  // beside the page
      {"below", "12px"},  // in a folder below it
      {"relative", "0px"},  // reached with "../"
      {"absolute", "0px"},  // named by its file address
  };
  for (const auto& rule : rules) {
    EXPECT_EQ(window_.evaluate(std::string("getComputedStyle(document.getElementById('") + rule.element + "')).height"),
              std::string("\"") + rule.height + "\"")
        << rule.element << "; " << story();
  }
  // picture.svg lies one level up, so the image has no width at load.
  EXPECT_EQ(window_.evaluate("results.picture"), "\"refused\"") << story();
  EXPECT_EQ(window_.evaluate("results.fetch"), "\"refused\"") << story();
  // frame.html was refused, so its script never ran to post a message.
  EXPECT_EQ(window_.evaluate("results.frame"), "\"silent\"") << story();

  // Each file the page was refused is named once; what it may read never.
  const std::vector<std::string> refused = {files_.file("outside.css"), elsewhere + "/absolute.css",
                                            files_.file("picture.svg"), files_.file("frame.html")};
  // Refusal lines can arrive after the page has settled, so this waits until every path has at
  // least one line before exact counts are checked.
  EXPECT_TRUE(spinUntil([&] {
    for (const auto& path : refused) {
      if (refusalsOf(path) == 0) return false;
    }
    return true;
  }, deadline)) << story();
  // Exactly one line per refused file, even though the page asked only once for each.
  for (const auto& path : refused) EXPECT_EQ(refusalsOf(path), 1) << path << "; " << story();
  // Files inside the folder are read without any log line.
  EXPECT_EQ(refusalsOf(site + "/style.css"), 0) << story();
  EXPECT_EQ(refusalsOf(site + "/parts/more.css"), 0) << story();
  // The page stays at its own address; no refusal sends it elsewhere.
  EXPECT_EQ(window_.uri(), page);
  EXPECT_FALSE(window_.renderer().failedToLoad()) << story();
}

TEST_F(LocalFilePagesTests, ALinkInsideTheFolderReadsOnlyWhatIsInsideIt) {
  // As the program runs it: the web process in the engine's sandbox, which
  // shows it none of the person's files.
  ASSERT_TRUE(context_->isSandboxEnabled());
  const std::string site = files_.file("site");
  const std::string elsewhere = files_.file("elsewhere");
  g_mkdir_with_parents((site + "/parts").c_str(), 0700);
  g_mkdir_with_parents(elsewhere.c_str(), 0700);
  // The only real file inside the folder; inward.css below links to it.
  writeFile(site + "/parts/own.css", "#inward { height: 13px; }");
  writeFile(elsewhere + "/outward.css", "#outward { height: 23px; }");
  writeFile(elsewhere + "/through.css", "#through { height: 24px; }");
  writeFile(elsewhere + "/picture.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'><rect width='4' height='4'/></svg>");
  writeFile(elsewhere + "/secret.txt", "secret");
  struct Link {
    const char* name;
    std::string target;
  };
  const Link links[] = {
      {"inward.css", site + "/parts/own.css"},  // a link to a file inside: read
      {"outward.css", elsewhere + "/outward.css"},
      {"folder", elsewhere},  // a linked folder on the way
      {"picture.svg", elsewhere + "/picture.svg"},
      {"secret.txt", elsewhere + "/secret.txt"},
  };
  // The targets are written first, so every link points at an existing file or folder. inward.css
  // stays inside; the other four lead into elsewhere.
  for (const auto& link : links) ASSERT_EQ(symlink(link.target.c_str(), (site + "/" + link.name).c_str()), 0) << link.name;
  writeFile(site + "/index.html",
            "<!DOCTYPE html><html><head>"
            "<link rel='stylesheet' href='inward.css'><link rel='stylesheet' href='outward.css'>"
            "<link rel='stylesheet' href='folder/through.css'>"
            "</head><body><div id='inward'></div><div id='outward'></div><div id='through'></div>"
            "<img id='picture' src='picture.svg'>"
            "<script>window.results = { picture: 'pending', fetch: 'pending' };"
            "addEventListener('load', function () {"
            "  results.picture = document.getElementById('picture').naturalWidth > 0 ? 'loaded' : 'refused'; });"
            "fetch('secret.txt').then(function (r) { return r.text(); })"
            ".then(function (t) { results.fetch = t; }, function () { results.fetch = 'refused'; });"
            "</script></body></html>");
  const std::string page = fileAddressForPath(site + "/index.html");
  window_.renderer().load(page);

  ASSERT_TRUE(spinUntil([&] { return window_.evaluate("window.results && results.picture !== 'pending' && results.fetch !== 'pending'") == "true"; },
                        deadline))
      << window_.evaluate("JSON.stringify(window.results)") << "; " << story();
  struct Rule {
    const char* element;
    const char* height;
  };
  // inward's sheet is read through its link; outward's sheet and the one reached through the
  // linked folder are refused and leave 0px.
  const Rule rules[] = {{"inward", "13px"}, {"outward", "0px"}, {"through", "0px"}};
  for (const auto& rule : rules) {
    EXPECT_EQ(window_.evaluate(std::string("getComputedStyle(document.getElementById('") + rule.element + "')).height"),
              std::string("\"") + rule.height + "\"")
        << rule.element << "; " << story();
  }
  EXPECT_EQ(window_.evaluate("results.picture"), "\"refused\"") << story();
  // The engine itself keeps fetch from file addresses (no file access from
  // file pages), before the module sees the request: no line for it.
  EXPECT_EQ(window_.evaluate("results.fetch"), "\"refused\"") << story();

  // Refusal lines name the path as the page asked for it under site, not the target that the link
  // leads to.
  const std::vector<std::string> refused = {site + "/outward.css", site + "/folder/through.css", site + "/picture.svg"};
  EXPECT_TRUE(spinUntil([&] {
    for (const auto& path : refused) {
      if (refusalsOf(path) == 0) return false;
    }
    return true;
  }, deadline)) << story();
  for (const auto& path : refused) EXPECT_EQ(refusalsOf(path), 1) << path << "; " << story();
  // The inward link's path never shows in the log.
  EXPECT_EQ(refusalsOf(site + "/inward.css"), 0) << story();
  EXPECT_FALSE(window_.renderer().failedToLoad()) << story();
}

// Each case first loads the first page again. It then sets location.href by script and checks
// where the window ends up, what the body says, and how many refusals name the outside file.
TEST_F(LocalFilePagesTests, APageMayNavigateWithinItsFolderButNotOutOfIt) {
  const std::string site = files_.file("site");
  g_mkdir_with_parents(site.c_str(), 0700);
  writeFile(site + "/index.html", "<p>first</p>");
  writeFile(site + "/second.html", "<p>second</p>");
  writeFile(files_.file("outside.html"), "<p>outside</p>");
  struct Case {
    const char* target;
    std::string landsOn;
  };
  const Case cases[] = {
      {"../outside.html", fileAddressForPath(site + "/index.html")},
      {"second.html", fileAddressForPath(site + "/second.html")},
  };
  for (const auto& example : cases) {
    // Clears the log so the refusal count below covers only this case.
    log_.clear();
    // The first page from the case before must not pass for the new load:
    // navigating it while the new load is pending would interrupt that load.
    window_.evaluate("if (document.body) document.body.textContent = ''; true");
    // Each case starts from a fresh load of the first page.
    window_.renderer().load(fileAddressForPath(site + "/index.html"));
    // Waits until the body text is exactly first, which rules out the body emptied above.
    ASSERT_TRUE(spinUntil([&] { return window_.evaluate("document.body ? document.body.textContent : ''") == "\"first\""; }, deadline))
        << story();
    // The trailing true makes the script end in a plain value instead of the assigned address.
    window_.evaluate(std::string("location.href = '") + example.target + "'; true");
    // The refused navigation leaves the first page; the allowed one commits.
    const bool outward = std::string(example.target).starts_with("..");
    if (outward) {
      // A refused navigation leaves nothing new on screen to wait for, so its log line is the
      // signal.
      EXPECT_TRUE(spinUntil([&] { return refusalsOf(files_.file("outside.html")) == 1; }, deadline)) << story();
    } else {
      EXPECT_TRUE(spinUntil([&] { return window_.uri() == example.landsOn; }, deadline)) << story();
    }
    // The refused case expects the first page's address, the allowed one the second page's.
    EXPECT_EQ(window_.uri(), example.landsOn) << example.target;
    EXPECT_EQ(window_.evaluate("document.body.textContent"), outward ? "\"first\"" : "\"second\"") << story();
    EXPECT_EQ(refusalsOf(files_.file("outside.html")), outward ? 1 : 0) << story();
  }
}

}  // namespace
}  // namespace orvelle
