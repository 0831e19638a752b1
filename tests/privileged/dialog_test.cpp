// The password dialog, built offscreen, answered as a user would, against
// the stand-in sudo.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "privileged/SessionPassword.h"
#include "privileged_test_support.h"
#include "system/credential_store.h"
#include "system/mbs_kit.h"

using namespace privtest;

namespace {

class Dialog : public PrivilegedTest {
 protected:
  void SetUp() override {
    PrivilegedTest::SetUp();
    gAuthenticatedShell::WritePrefsHook = nullptr;
    // The tests that end without a password check for this sentinel afterwards, so a value left
    // from an earlier test must not survive into them.
    g::gRootPass = g::kNoPassword;
    // Cancel and the no-rights path quit; here that closes the dialog.
    PrivilegedServices::QuitHook = [this] {
      ++quits;
      // Quitting has to end the modal loop too. Without this the dialog would stay open until Run
      // gives up after 15 s.
      if (auto w = fw::FrontWindow()) w->CloseNow();
    };
  }

  // Opens the dialog; `step` runs every 20 ms inside its modal loop until it
  // returns true. Returns when the dialog has closed (or after 15 s).
  void Run(std::function<bool(gAuthenticateWindow&)> step) {
    auto timer = std::make_shared<QTimer>();
    gAuthenticateWindow* open = nullptr;
    int ticks = 0;
    // The step cannot use `window`, which is assigned only after the dialog has closed. The hook
    // supplies the reference while the loop is still running.
    gAuthenticateWindow::OpenedHook = [&](gAuthenticateWindow& w) {
      open = &w;
      // Sampled here because the flag is down again by the time Run returns.
      authenticatingWhileOpen = g::gAuthenticating;
      QObject::connect(timer.get(), &QTimer::timeout, [&] {
        // A tick can still come between the closing of the dialog and timer->stop(); it must do
        // nothing.
        if (!open || !open->IsOpen()) return;
        // 750 ticks of 20 ms make the 15 s limit. It still counts after the step is done, so a
        // dialog that should close by itself but does not is also caught.
        if (++ticks > 750) {
          ADD_FAILURE() << "dialog did not close";
          open->CloseNow();
          return;
        }
        // A finished step is dropped, so its last action is not repeated on later ticks while the
        // dialog is still working.
        if (step && step(*open)) step = nullptr;
      });
      timer->start(20);
    };
    window = fw::New<gAuthenticateWindow>();
    // The timer's slot refers to locals of this call, so it must stop before they go out of scope.
    timer->stop();
  }

  // True before the first try and again after a rejected one, but not while a password is being
  // checked. It cannot tell the two idle states apart, so callers also track what they have typed.
  static bool Waiting(gAuthenticateWindow& w) {
    return w.PushButton1->Enabled() && w.EditField2->Text().empty();
  }
  // The text has to be in place before the push, which starts the check before it returns: a test
  // can see the buttons disabled on the very next line.
  static void Type(gAuthenticateWindow& w, const std::string& text) {
    w.EditField2->Text(text);
    w.PushButton1->Push();
  }

  std::shared_ptr<gAuthenticateWindow> window;
  bool authenticatingWhileOpen = false;
};

}  // namespace

TEST_F(Dialog, BuiltWithItsLayout) {
  Run([](gAuthenticateWindow& w) {
    w.Close();
    return true;
  });
  // Checked while open through the kept objects: geometry and settings.
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Title(), "Authenticate");
  EXPECT_EQ(window->Width(), 430);
  EXPECT_EQ(window->Height(), 220);
  EXPECT_EQ(window->Frame(), fw::Frame::MovableModal);
  // Left, top, width and height in window coordinates. The furthest right edge is 167 + 240 = 407
  // and the lowest is 175 + 30 = 205, so all of them lie within the 430 by 220 window.
  struct Bounds {
    std::shared_ptr<fw::RectControl> c;
    int l, t, w, h;
  } bounds[] = {
      {window->Canvas1, 20, 20, 64, 64},        {window->EditField1, 167, 109, 240, 25},
      {window->EditField2, 167, 141, 240, 25},  {window->StaticText2, 5, 110, 156, 20},
      {window->StaticText3, 5, 142, 156, 20},   {window->PushButton1, 305, 175, 100, 30},
      {window->PushButton2, 167, 175, 100, 30}, {window->StaticText1, 101, 20, 306, 77},
  };
  for (const auto& b : bounds) {
    SCOPED_TRACE(b.c->Name());
    EXPECT_EQ(b.c->Left(), b.l);
    EXPECT_EQ(b.c->Top(), b.t);
    EXPECT_EQ(b.c->Width(), b.w);
    EXPECT_EQ(b.c->Height(), b.h);
    EXPECT_EQ(b.c->TextFont().Name, "System");
  }
  std::vector<std::string> order;
  for (const auto& c : window->Controls()) order.push_back(c->Name());
  // Compares the whole list, so an added, missing or reordered control fails here, the timer
  // included.
  EXPECT_EQ(order, (std::vector<std::string>{"Canvas1", "EditField1", "EditField2", "StaticText2",
                                             "StaticText3", "PushButton1", "PushButton2",
                                             "StaticText1", "Timer1"}));
  EXPECT_TRUE(window->EditField1->ReadOnly());
  EXPECT_TRUE(window->EditField2->Password());
  EXPECT_EQ(window->EditField1->Text(), sys::UsernameMBS());
  EXPECT_EQ(window->StaticText2->Text(), "Username");
  EXPECT_EQ(window->StaticText3->Text(), "Password");
  EXPECT_EQ(window->StaticText1->Text(), "Gleanmaster requires that you type your password.");
  EXPECT_TRUE(window->StaticText1->Bold());
  EXPECT_EQ(window->PushButton1->Caption(), "OK");
  EXPECT_TRUE(window->PushButton1->Default());
  EXPECT_EQ(window->PushButton2->Caption(), "Cancel");
  EXPECT_TRUE(window->PushButton2->Cancel());
  EXPECT_EQ(window->Timer1->Period(), 100);
  EXPECT_TRUE(authenticatingWhileOpen);
  EXPECT_FALSE(g::gAuthenticating);
  EXPECT_FALSE(g::gDoQuit);
}

// The dialog opens centred over the window in front (not in a corner of the
// screen), inside the screen, and every control fits in it.
TEST_F(Dialog, OpensOverTheFrontWindowAndInsideTheScreen) {
  struct Owner : fw::Window {
    void Layout() override {
      SetSize(700, 500);
      Placement(fw::Placement::MainScreen);
    }
  };
  // Created before Run so that it is the window in front when the dialog chooses its place.
  auto owner = fw::New<Owner>();
  QRect outer, content;
  std::vector<QRect> controls;
  Run([&](gAuthenticateWindow& w) {
    // The rectangles are copied while the dialog is on screen, since the checks run only after it
    // has closed.
    outer = w.TopWidget()->frameGeometry();
    content = w.ContentWidget()->rect();
    // Controls that have no rectangle fail the cast and are left out.
    for (const auto& c : w.Controls())
      if (auto r = std::dynamic_pointer_cast<fw::RectControl>(c))
        controls.emplace_back(r->Left(), r->Top(), r->Width(), r->Height());
    w.Close();
    return true;
  });
  const QRect ownerRect = owner->TopWidget()->frameGeometry();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(outer));
  // QRect centres are whole pixels, so two centred windows can differ by a pixel or so through
  // rounding.
  EXPECT_LE(std::abs(outer.center().x() - ownerRect.center().x()), 2);
  EXPECT_LE(std::abs(outer.center().y() - ownerRect.center().y()), 2);
  // Without this an empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(controls.empty());
  for (const QRect& r : controls) EXPECT_TRUE(content.contains(r)) << r.x() << "," << r.y();
  owner->CloseNow();
}

TEST_F(Dialog, WrongThenRightPassword) {
  int phase = 0;
  Run([&](gAuthenticateWindow& w) {
    if (phase == 0) {
      Type(w, "bad-guess");
      EXPECT_FALSE(w.PushButton1->Enabled());
      EXPECT_FALSE(w.PushButton2->Enabled());
      phase = 1;
    } else if (phase == 1 && Waiting(w)) {
      // A rejected password must not have been kept as the session's password.
      EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
      Type(w, kPassword);
      return true;
    }
    return false;
  });
  EXPECT_TRUE(window->result);
  EXPECT_EQ(g::gRootPass, kPassword);
  EXPECT_FALSE(g::gAuthenticating);
  // One line for each try, in order: the wrong text reached sudo once, then the right one once,
  // with no repeats.
  EXPECT_EQ(Answers(), std::string("bad-guess\n") + kPassword + "\n");
  EXPECT_EQ(Stored(), kPassword);
  EXPECT_EQ(Log().find(kPassword), std::string::npos);
  EXPECT_NE(Log().find("IT WAS AUTHENTICATED"), std::string::npos);
}

// sudo asks for a one-time code: the typed password never goes into it; the
// user is told what sudo printed and the dialog waits for another try.
TEST_F(Dialog, AForeignSudoPromptIsReportedAndTheDialogResets) {
  WriteFile(sudoDir / "foreign", "");
  bool typed = false;
  Run([&](gAuthenticateWindow& w) {
    if (!typed) {
      Type(w, kPassword);
      typed = true;
      return false;
    }
    // Both conditions are needed: the message shows that the prompt was reported, and Waiting that
    // the dialog has become usable again.
    if (messages.empty() || !Waiting(w)) return false;
    w.PushButton2->Push();
    return true;
  });
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Verification code:"), std::string::npos) << messages[0];
  EXPECT_FALSE(window->result);
  EXPECT_EQ(ReadFile(sudoDir / "foreign-answers"), "");
  EXPECT_EQ(Answers(), "");
}

// The queue asks through the dialog; sudo rejects a password (typed, or the
// stale stored one) at once or after checking it a while, and waits at our
// prompt again. That is no foreign question: the dialog asks again, and the
// right password lets the queue's command run.
TEST_F(Dialog, ARejectedPasswordIsAskedAgainAndTheQueueGoesOn) {
  ShortQuiet quiet;
  struct Case {
    const char* name;
    const char* stored;  // the held password the queue tries first
    const char* delay;
  } cases[] = {
      {"wrong password typed, rejected at once", g::kNoPassword, "0"},
      {"wrong password typed, rejected after a check", g::kNoPassword, "2"},
      {"stale stored password", "stale", "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSudoCase(c.delay);
    g::gRootPass = c.stored;
    // Taken before the queue runs, because gRootPass changes on the way. True for the first two
    // cases, false for the stale password.
    const bool typesWrong = g::Global_IsNoPassword(g::gRootPass);
    int dialogs = 0;
    bool quietWhileAsked = false;
    auto timer = std::make_shared<QTimer>();
    // Run is not used here, since it is the queue that opens the dialog and not the test.
    gAuthenticateWindow::OpenedHook = [&](gAuthenticateWindow& w) {
      ++dialogs;
      // The timer can outlive the dialog, so each tick asks the weak pointer before it touches the
      // raw one.
      std::weak_ptr<fw::Window> open = w.shared_from_this();
      auto* dialog = &w;
      // With a stale stored password the queue has already given the wrong answer, so the user's
      // first entry is the right one.
      int phase = typesWrong ? 0 : 1;
      int waited = 0;
      // Drops the slot of an earlier dialog; otherwise a second one would be served by two slots
      // at once.
      QObject::disconnect(timer.get(), nullptr, nullptr, nullptr);
      // phase and waited are locals of the hook, which has returned before the first tick, so the
      // slot keeps its own mutable copies.
      QObject::connect(timer.get(), &QTimer::timeout, [&, open, dialog, phase, waited]() mutable {
        if (open.expired() || !dialog->IsOpen()) return;
        if (phase == 0) {
          Type(*dialog, "wrong");
          phase = 1;
        } else if (phase == 1) {
          // Asked again (or first asked, for the stored one): the user takes
          // a while.
          if (!Waiting(*dialog) || (typesWrong && CountOf(Answers(), "wrong") != 1)) return;
          // Adds one timer interval per tick, and only while the dialog is idle, so the pause
          // starts after the rejection and not with the typing.
          if ((waited += 20) < ShortQuiet::ManyTimesMs()) return;
          // Read before the right password goes in: a repeated prompt mistaken for a foreign
          // question would have left a message during the pause.
          quietWhileAsked = messages.empty();
          Type(*dialog, kPassword);
          phase = 2;
        }
      });
      timer->start(20);
    };
    RecordingQueue q;
    q.sh.commandslist = {"sudo echo ran"};
    q.sh.Initialise();
    // Also stops when the queue ends without success, so the assertion below can print its output
    // instead of waiting out the 60 s.
    fwtest::RunUntil([&] { return q.Saw("ALLDONE") || q.done > 0; }, 60000);
    timer->stop();
    ASSERT_TRUE(q.Saw("ALLDONE")) << q.Joined() << (messages.empty() ? "" : messages[0]);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(quietWhileAsked);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(q.Saw("ran"));
    EXPECT_FALSE(q.sh.failed);
    EXPECT_EQ(g::gRootPass, kPassword);
    // The typed cases expect one "wrong" and no "stale", the stored case the reverse. A higher
    // count would mean a rejected password was sent again.
    EXPECT_EQ(CountOf(Answers(), "wrong"), typesWrong ? 1 : 0);
    EXPECT_EQ(CountOf(Answers(), "stale"), typesWrong ? 0 : 1);
    q.sh.KillYourself();
  }
}

// With a valid ticket sudo runs a command without asking, so its success alone proves nothing
// about the text typed. The text must still be put to sudo as an answer and be rejected.
TEST_F(Dialog, AValidTicketDoesNotAcceptAnyText) {
  WriteFile(sudoDir / "ticket", "");
  bool typed = false;
  Run([&](gAuthenticateWindow& w) {
    if (!typed) {
      Type(w, "not-the-password");
      typed = true;
      return false;
    }
    if (!Waiting(w)) return false;
    w.PushButton2->Push();
    return true;
  });
  EXPECT_FALSE(window->result);
  EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
  EXPECT_TRUE(g::gDoQuit) << "Cancel quits";
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(Answers(), "not-the-password\n");
}

TEST_F(Dialog, NotAnAdministrator) {
  setenv("FAKE_SUDO_MODE", "nosudoers", 1);
  Run([&](gAuthenticateWindow& w) {
    // The step pushes no Cancel: the dialog closes through the quit hook once sudo has refused the
    // user.
    Type(w, kPassword);
    return true;
  });
  EXPECT_TRUE(g::gDoQuit);
  EXPECT_EQ(quits, 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("requires admin access"), std::string::npos);
  EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
}

TEST_F(Dialog, BootDiscAcceptsAnyEntryAtOnce) {
  // An empty sudo prefix means the commands already run as root, so there is nothing to check a
  // password against and sudo is given no answer.
  g::gSudo = "";
  Run([&](gAuthenticateWindow& w) {
    Type(w, "anything");
    return true;
  });
  EXPECT_TRUE(window->result);
  EXPECT_EQ(g::gRootPass, "anything");
  EXPECT_EQ(Answers(), "");
}

// A marker cut across two reads is found in neither piece alone. If the dialog missed it, it would
// stay open and Run would report the time-out.
TEST_F(Dialog, AMarkerSplitAcrossChunksIsStillSeen) {
  setenv("FAKE_SUDO_MODE", "split", 1);
  Run([&](gAuthenticateWindow& w) {
    Type(w, kPassword);
    return true;
  });
  EXPECT_TRUE(window->result);
  EXPECT_EQ(g::gRootPass, kPassword);
}

TEST_F(Dialog, AnEndedShellIsStartedAgain) {
  int phase = 0;
  pid_t first = 0;
  Run([&](gAuthenticateWindow& w) {
    if (phase == 0) {
      // The old process number is kept because IsRunning alone could still describe the shell that
      // is about to exit.
      first = w.ShellClass1->PID();
      w.ShellClass1->WriteCommandLine("exit");
      phase = 1;
    } else if (phase == 1 && w.ShellClass1->IsRunning() && w.ShellClass1->PID() != first) {
      Type(w, kPassword);
      phase = 2;
      return true;
    }
    return false;
  });
  // Shows that the password went to the new shell and that Run did not just give up.
  EXPECT_EQ(phase, 2);
  EXPECT_TRUE(window->result);
}

TEST_F(Dialog, FileCloseLeavesEverything) {
  Run([&](gAuthenticateWindow& w) {
    // The step neither types nor pushes a button, so the menu command alone closes the dialog.
    // Unlike Cancel, it must not set gDoQuit.
    EXPECT_FALSE(w.HandleMenu("FileClose"));
    return true;
  });
  EXPECT_FALSE(window->IsOpen());
  EXPECT_FALSE(window->result);
  EXPECT_FALSE(g::gDoQuit);
  EXPECT_TRUE(g::Global_IsNoPassword(g::gRootPass));
  EXPECT_FALSE(g::gAuthenticating);
}
