// The question screen of the demo, opened by the start screen's Play button:
// the question bank "ItemBank" loads topics/quickSums.xml (three formula
// items with four answers each), draws a seed and shows its question and
// answers in a page control in game mode, the answers framed blue, red,
// green and yellow. A click on an answer prints whether it was right, and a
// right one opens the 3D scene (ui/scene.cs); Escape returns to the start
// screen. Each opening draws a new seed.

$Question::shotFile = "screenshots/questionScreen.png";
$Question::topicFile = "topics/quickSums.xml";
$Question::topicId = 900;

// ---- profiles -------------------------------------------------------------------------

// The formulas are drawn in black: a light backdrop.
new GuiControlProfile(QuestionBackdropProfile) { opaque = true; fillColor = "246 240 226"; };
new GuiControlProfile(QuestionPageProfile) { opaque = false; border = 0; canKeyFocus = false; };

new GuiControlProfile(QuestionTextProfile)
{
   modal = false;
   opaque = false;
   fontType = "DejaVu Sans";
   fontSize = 20;
   fontColor = "28 24 16";
};

new GuiControlProfile(QuestionNoteProfile)
{
   modal = false;
   opaque = false;
   fontType = "DejaVu Sans";
   fontSize = 14;
   fontColor = "90 80 60";
};

// ---- the screen -----------------------------------------------------------------------

// The page control covers the window at its page size, so clicks land on the
// boxes where they are drawn; the texts sit left of the boxes (from x 254).
new GuiControl(QuestionScreen)
{
   profile = QuestionBackdropProfile;
   position = "0 0";
   extent = "800 600";

   new GuiIMLCtrl(QuestionPage)
   {
      profile = QuestionPageProfile;
      MathMLProfile = "MathMLGuiProfile";
      position = "0 0";
      extent = "800 600";
      bitmapExtent = "800 600";
      gameMode = true;
   };

   new GuiTextCtrl(QuestionTitle)
   {
      profile = QuestionTextProfile;
      position = "20 40";
      extent = "220 28";
      text = "Pick an answer";
   };

   new GuiTextCtrl(QuestionResult)
   {
      profile = QuestionTextProfile;
      position = "20 90";
      extent = "220 28";
      text = "";
   };

   new GuiTextCtrl(QuestionNote)
   {
      profile = QuestionNoteProfile;
      position = "20 560";
      extent = "220 20";
      text = "Escape: back to the start";
   };
};

// ---- bank and page --------------------------------------------------------------------

function questionLoadBank()
{
   if (isObject(ItemBank))
      return true;
   new ItemBankInterface(ItemBank);
   if (ItemBank.loadTopic($Question::topicFile))
      return true;
   echo("Question screen: could not load " @ $Question::topicFile @ ".");
   ItemBank.delete();
   return false;
}

// Draws a seed and fills the page with its question and answers, in the
// seed's order.
function questionDraw()
{
   %seed = ItemBank.getQuestionSeed($Question::topicId, "-1", 4);
   if (%seed $= "")
      return false;
   $Question::seed = %seed;
   $Question::correct = ItemBank.getCorrectAnswer(%seed);
   QuestionPage.clear();
   QuestionPage.addQuestion(ItemBank.getQuestion(%seed));
   for (%i = 0; %i < 4; %i++)
      QuestionPage.addAnswer(ItemBank.getAnswer(%seed, %i), %i == $Question::correct);
   return true;
}

function questionIsOpen()
{
   return Canvas.getContent() == QuestionScreen.getId();
}

function questionOpen()
{
   if (questionIsOpen() || !questionLoadBank())
      return;
   if (!questionDraw())
   {
      echo("Question screen: no question could be drawn.");
      return;
   }
   if (!isObject(QuestionKeys))
   {
      new ActionMap(QuestionKeys);
      QuestionKeys.bind(keyboard, "escape", questionEscape);
   }
   QuestionKeys.push();
   QuestionResult.setText("");
   Canvas.setContent(QuestionScreen);
   if (!QuestionPage.generate())
      echo("Question screen: the page could not be drawn.");
   echo("Question screen opened: seed " @ $Question::seed @ ".");
}

function questionClose()
{
   if (!questionIsOpen())
      return;
   QuestionKeys.pop();
   Canvas.setContent(StartScreen);
   echo("Question screen closed.");
}

function questionEscape(%down)
{
   if (%down)
      questionClose();
}

// %kind: 1 the correct answer, 2 a wrong one; %answer counts from 0.
function QuestionPage::onObjectClicked(%this, %kind, %answer)
{
   %right = %kind == 1;
   QuestionResult.setText(%right ? "Right!" : "Not this one.");
   echo("Answer " @ (%answer + 1) @ " clicked: " @ (%right ? "right." : "wrong."));
   // With a display a right answer leads on to the 3D scene (ui/scene.cs);
   // the off-screen run goes there after saving this screen.
   if (%right && !$Demo::headless)
      $Question::toScene = schedule(1000, 0, "questionToScene");
}

function questionToScene()
{
   if (!questionIsOpen())
      return;
   QuestionKeys.pop();
   sceneOpen("");
}

// ---- off-screen run ---------------------------------------------------------------

// Opens the screen, answers by script (the right answer, under the cursor),
// saves the picture and calls %next.
function questionTour(%next)
{
   $Question::tourNext = %next;
   questionOpen();
   if (!questionIsOpen())
   {
      call(%next);
      return;
   }
   Canvas.setCursorPos("600 " @ (230 + 105 * $Question::correct));
   schedule(300, 0, "questionTourClick");
   schedule(800, 0, "questionTourSave");
}

function questionTourClick()
{
   QuestionPage.onObjectClicked(1, $Question::correct);
}

function questionTourSave()
{
   Canvas.repaint();
   screenShot($Question::shotFile, "PNG");
   if (isFile($Question::shotFile))
      echo("Saved the question screen to " @ $Question::shotFile @ ".");
   else
      echo("Could not save the question screen to " @ $Question::shotFile @ ".");
   call($Question::tourNext);
}
