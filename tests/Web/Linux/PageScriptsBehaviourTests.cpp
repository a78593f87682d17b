// What the scripts put into every wallpaper page do, run in a bare JavaScript
// context whose window and document are small stand-ins that record what the
// scripts ask of them.

#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <string>

#include "Platform/GLibHandles.h"
#include "Web/PageScripts.h"

namespace orvelle {
namespace {

// The parts of a browser's global scope the scripts touch. Each records what
// was done to it in plain arrays the tests read back.
const char* const pageStandIn = R"(
var window = this;
var consoleErrors = [];
var console = { error: function (error) { consoleErrors.push(String(error)); } };
var dispatched = [];
var dispatchFails = false;
function CustomEvent(type, init) { this.type = type; this.detail = init.detail; }
window.dispatchEvent = function (event) {
  if (dispatchFails) { throw new Error('no events here'); }
  dispatched.push({ type: event.type, detail: event.detail });
  return true;
};
var documentClasses = [];
var documentListeners = {};
var rootElement = { classList: { add: function (name) { if (documentClasses.indexOf(name) < 0) { documentClasses.push(name); } } } };
var mediaInDocument = [];
var document = {
  documentElement: rootElement,
  addEventListener: function (name, handler) { (documentListeners[name] = documentListeners[name] || []).push(handler); },
  querySelectorAll: function (selector) {
    var tags = selector.split(',').map(function (tag) { return tag.trim(); });
    return mediaInDocument.filter(function (element) { return tags.indexOf(element.tagName) >= 0; });
  }
};
function fireDocumentEvent(name) { (documentListeners[name] || []).forEach(function (handler) { handler(); }); }
var plays = [];
function HTMLMediaElement(tagName) { this.tagName = tagName; this.muted = false; this.volume = 1; }
HTMLMediaElement.prototype.play = function () {
  plays.push({ element: this.tagName, muted: this.muted, volume: this.volume, arguments: Array.prototype.slice.call(arguments) });
  return 'the real play result';
};
var observers = [];
function MutationObserver(callback) { this.callback = callback; observers.push(this); }
MutationObserver.prototype.observe = function (target, options) { this.target = target; this.options = options; };
function treeChanged() { observers.forEach(function (observer) { observer.callback([], observer); }); }
)";

// Each instance owns its own fresh JavaScript context, so tests never share state; run and json
// evaluate in that same context, so anything one call defines is visible to later calls on the
// same instance.
class PageScript {
 public:
  PageScript() : context_(GObjectPtr<JSCContext>::adopt(jsc_context_new())) { run(pageStandIn); }

  // Runs `code`; a script error fails the calling test.
  void run(const std::string& code) {
    // The result is adopted only so its reference gets released; run looks only at whether an
    // exception is pending afterwards.
    auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context_.get(), code.c_str(), static_cast<gssize>(code.size())));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      // The code is cut to its first 200 characters so that a failing whole script does not flood
      // the test output.
      ADD_FAILURE() << "script error: " << jsc_exception_get_message(exception) << "\nin: " << code.substr(0, 200);
      // Clearing the exception matters because it would otherwise still be pending at the next
      // evaluation in this context and fail that call too.
      jsc_context_clear_exception(context_.get());
    }
  }

  // The JSON text of `expression`'s value ("undefined" when it has none).
  std::string json(const std::string& expression) {
    // The expression is evaluated once into v; JSON.stringify(undefined) yields no text, so that
    // case is mapped to 'undefined' explicitly. For example, "window.orvelle.isPaused" gives
    // "false" and an options object gives {"childList":true,"subtree":true}.
    const std::string code = "(function () { var v = (" + expression + "); return v === undefined ? 'undefined' : JSON.stringify(v); })()";
    auto value = GObjectPtr<JSCValue>::adopt(jsc_context_evaluate(context_.get(), code.c_str(), static_cast<gssize>(code.size())));
    // Unlike run, an error here is returned as text beginning "error: ", so the comparing
    // EXPECT_EQ shows it as the actual value instead of adding a separate failure.
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      std::string message = std::string("error: ") + jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_.get());
      return message;
    }
    // The string from jsc_value_to_string is owned by GCharPtr, which frees it; a null result
    // becomes empty text.
    GCharPtr text(jsc_value_to_string(value.get()));
    return text ? text.get() : "";
  }

 private:
  GObjectPtr<JSCContext> context_;
};

// The tests compare against this exact text, so key order and the absence of spaces matter:
// reading the environment back must reproduce it byte for byte.
const std::string environmentJson = R"({"screenWidth":1512,"screenHeight":982,"darkMode":true})";

class BridgeScriptTests : public ::testing::Test {
 protected:
  // Each fixture test starts with the bridge script already run once with environmentJson.
  void SetUp() override { page.run(bridgeScript(environmentJson)); }
  PageScript page;
};

TEST_F(BridgeScriptTests, DefinesTheApiWithTheEmbeddedEnvironmentAndMarksTheDocument) {
  EXPECT_EQ(page.json("window.orvelle.version"), "1");
  EXPECT_EQ(page.json("window.orvelle.environment"), environmentJson);
  EXPECT_EQ(page.json("window.orvelle.isPaused"), "false");
  EXPECT_EQ(page.json("documentClasses"), R"(["orvelle-app"])");
  // Marked again once the document has loaded; the class stays single.
  page.run("fireDocumentEvent('DOMContentLoaded')");
  EXPECT_EQ(page.json("documentClasses"), R"(["orvelle-app"])");
}

TEST_F(BridgeScriptTests, ADocumentWithoutItsElementYetIsMarkedWhenItHasLoaded) {
  // A separate page from the fixture's, so that the bridge can run before any document element
  // exists.
  PageScript early;
  // With no element to mark, the empty list checked next shows that the script waits instead of
  // failing.
  early.run("document.documentElement = null");
  early.run(bridgeScript("{}"));
  EXPECT_EQ(early.json("documentClasses"), "[]");
  early.run("document.documentElement = rootElement; fireDocumentEvent('DOMContentLoaded')");
  EXPECT_EQ(early.json("documentClasses"), R"(["orvelle-app"])");
}

TEST_F(BridgeScriptTests, IsDefinedOncePerDocument) {
  page.run("var first = window.orvelle; first.on('pause', function () {});");
  // A second run with a different environment must leave the existing object, its handlers and its
  // original environment untouched.
  page.run(bridgeScript(R"({"screenWidth":1})"));
  EXPECT_EQ(page.json("window.orvelle === first"), "true");
  EXPECT_EQ(page.json("window.orvelle.environment"), environmentJson);
}

// A plain test rather than the fixture, because each case needs a page of its own and some start
// paused.
TEST(BridgeScriptEventTests, EachEventChangesOnlyItsOwnStateAndIsDispatchedOnTheWindow) {
  struct Case {
    const char* name;
    const char* payload;
    bool pausedBefore;
    const char* isPaused;
    std::string environment;
  };
  // Columns: event, payload JSON, whether to pause first, and the expected isPaused and
  // environment. The "environment" case starting paused stays paused while its environment becomes
  // {"screenWidth":800}; "unknown" changes neither but is still dispatched, as "orvelle:unknown".
  const Case cases[] = {
      {"pause", "null", false, "true", environmentJson},
      {"resume", "null", true, "false", environmentJson},
      {"environment", R"({"screenWidth":800})", true, "true", R"({"screenWidth":800})"},
      {"unknown", R"({"screenWidth":1})", false, "false", environmentJson},
  };
  for (const auto& c : cases) {
    PageScript page;
    page.run(bridgeScript(environmentJson));
    // Clearing dispatched after the preparatory pause leaves only the event under test to be
    // checked.
    if (c.pausedBefore) page.run(eventDeliveryScript("pause", "null") + " dispatched = [];");
    page.run(eventDeliveryScript(c.name, c.payload));
    EXPECT_EQ(page.json("window.orvelle.isPaused"), c.isPaused) << c.name;
    EXPECT_EQ(page.json("window.orvelle.environment"), c.environment) << c.name;
    // For "pause" this builds [{"type":"orvelle:pause","detail":null}].
    EXPECT_EQ(page.json("dispatched"), R"([{"type":"orvelle:)" + std::string(c.name) + R"(","detail":)" + c.payload + "}]") << c.name;
  }
}

TEST_F(BridgeScriptTests, HandlersRunInOrderWithThePayloadAndSeeTheNewState) {
  page.run(R"(
    var calls = [];
    window.orvelle.on('pause', function (payload) { calls.push('a:' + payload + ':' + window.orvelle.isPaused); });
    window.orvelle.on('resume', function () { calls.push('resume'); });
    window.orvelle.on('pause', function (payload) { calls.push('b:' + payload); });
  )");
  page.run(eventDeliveryScript("pause", "null"));
  // The first handler already reads isPaused as true, so the state changes before any handler
  // runs; the resume handler is not called.
  EXPECT_EQ(page.json("calls"), R"(["a:null:true","b:null"])");
}

TEST_F(BridgeScriptTests, AThrowingHandlerIsLoggedAndStopsNeitherTheOthersNorTheDomEvent) {
  page.run(R"(
    var calls = [];
    window.orvelle.on('pause', function () { throw new Error('page bug'); });
    window.orvelle.on('pause', function () { calls.push('after'); });
  )");
  page.run(eventDeliveryScript("pause", "null"));
  EXPECT_EQ(page.json("calls"), R"(["after"])");
  EXPECT_EQ(page.json("consoleErrors"), R"(["Error: page bug"])");
  EXPECT_EQ(page.json("dispatched"), R"([{"type":"orvelle:pause","detail":null}])");
}

TEST_F(BridgeScriptTests, OffRemovesTheFirstOccurrenceAndHandlersMayChangeTheListWhileItRuns) {
  // off drops one of the two registrations of twice; removing a function never added, or one
  // registered for another event, changes nothing.
  page.run(R"(
    var calls = [];
    function twice() { calls.push('twice'); }
    function removesLater() { calls.push('remover'); window.orvelle.off('pause', later); }
    function later() { calls.push('later'); }
    window.orvelle.on('pause', twice);
    window.orvelle.on('pause', twice);
    window.orvelle.off('pause', twice);
    window.orvelle.off('pause', function () {});
    window.orvelle.off('resume', twice);
    window.orvelle.on('pause', removesLater);
    window.orvelle.on('pause', later);
  )");
  page.run(eventDeliveryScript("pause", "null"));
  // The delivery works on a copy, so `later` still runs this time.
  EXPECT_EQ(page.json("calls"), R"(["twice","remover","later"])");
  page.run("calls = []");
  page.run(eventDeliveryScript("pause", "null"));
  // The second delivery shows that later was removed, while twice still runs once.
  EXPECT_EQ(page.json("calls"), R"(["twice","remover"])");
}

TEST_F(BridgeScriptTests, AFailingDomEventIsSwallowed) {
  page.run("dispatchFails = true; var calls = []; window.orvelle.on('resume', function () { calls.push('resume'); });");
  page.run(eventDeliveryScript("resume", "null"));
  EXPECT_EQ(page.json("calls"), R"(["resume"])");
  // No console entry: the thrown dispatch error is dropped without being logged.
  EXPECT_EQ(page.json("consoleErrors"), "[]");
}

TEST_F(BridgeScriptTests, DeliveryToAPageThatRemovedTheApiDoesNothing) {
  page.run("delete window.orvelle");
  // run would report a script error, so this also shows that the delivery does not throw.
  page.run(eventDeliveryScript("pause", "null"));
  EXPECT_EQ(page.json("dispatched"), "[]");
}

class MediaSilencingTests : public ::testing::Test {
 protected:
  void SetUp() override { page.run(mediaSilencingScript()); }
  PageScript page;
};

TEST_F(MediaSilencingTests, PlaySilencesTheElementBeforeTheRealPlayAndPassesEverythingThrough) {
  EXPECT_EQ(page.json("new HTMLMediaElement('video').play(1, 'two')"), R"("the real play result")");
  // plays records the element's state when the original play ran, so muted true and volume 0 prove
  // silencing came first; the arguments arrive unchanged.
  EXPECT_EQ(page.json("plays"), R"([{"element":"video","muted":true,"volume":0,"arguments":[1,"two"]}])");
}

TEST_F(MediaSilencingTests, EveryChangeOfTheTreeSilencesEveryAudioAndVideoElement) {
  EXPECT_EQ(page.json("observers.length === 1 && observers[0].target === document"), "true");
  // Observing childList with subtree reports insertions anywhere in the document, not only under
  // its root.
  EXPECT_EQ(page.json("observers[0].options"), R"({"childList":true,"subtree":true})");
  page.run(R"(
    var audio = new HTMLMediaElement('audio');
    var video = new HTMLMediaElement('video');
    var other = new HTMLMediaElement('canvas');
    mediaInDocument = [audio, video, other];
    treeChanged();
  )");
  EXPECT_EQ(page.json("[audio.muted, audio.volume, video.muted, video.volume]"), "[true,0,true,0]");
  EXPECT_EQ(page.json("[other.muted, other.volume]"), "[false,1]");
  // A page that turns the sound up again is silenced at the next change.
  page.run("video.muted = false; video.volume = 1; treeChanged();");
  EXPECT_EQ(page.json("[video.muted, video.volume]"), "[true,0]");
}

TEST_F(MediaSilencingTests, AnElementThatRefusesToBeSilencedStillPlays) {
  page.run(R"(
    var stubborn = new HTMLMediaElement('audio');
    Object.defineProperty(stubborn, 'muted', { set: function () { throw new Error('read-only'); }, get: function () { return false; } });
  )");
  // The setter for muted throws, yet play still reaches the original once and returns its result.
  EXPECT_EQ(page.json("stubborn.play()"), R"("the real play result")");
  EXPECT_EQ(page.json("plays.length"), "1");
}

}  // namespace
}  // namespace orvelle
