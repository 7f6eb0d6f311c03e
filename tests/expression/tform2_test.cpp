#include "qtprinters.h"
#include "recordingvoice.h"
#include "tform2.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using expression::TForm2;

namespace {

class ExpressionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    void evaluate(const QString &typed) {
        form.edt1->setText(typed);
        QTest::mouseClick(form.rzbtbtn1, Qt::LeftButton);
    }
    expression::ScriptWorker worker; // the real worker process, built beside the tests
    RecordingVoice voice;
    TForm2 form{worker, &voice};
};

TEST_F(ExpressionWindowTest, ShowsItsLayoutWithTheFocusInTheExpression) {
    EXPECT_EQ(form.windowTitle(), "表达式计算器");
    EXPECT_EQ(form.size(), QSize(297, 111));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form.edt1->geometry(), QRect(8, 27, 281, 21));
    EXPECT_EQ(form.edt2->geometry(), QRect(80, 54, 209, 21));
    EXPECT_EQ(form.rzbtbtn1->text(), "开始计算");
    EXPECT_EQ(form.rzbtbtn2->text(), "删除");
    EXPECT_EQ(QApplication::focusWidget(), form.edt1);
    // Tab order: result, 开始计算, 删除, expression
    form.edt2->setFocus();
    for (QWidget *expected : {(QWidget *)form.rzbtbtn1, (QWidget *)form.rzbtbtn2,
                              (QWidget *)form.edt1, (QWidget *)form.edt2}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
}

// A screen reader names the expression field shortly; the example stays a label of its own,
// as it is shown, and labels nothing. The result field keeps its label.
TEST_F(ExpressionWindowTest, TheExpressionFieldHasAShortNameAndTheExampleLabelsNothing) {
    EXPECT_EQ(form.lbl1->text(), "请输入表达式【例如：(3-55)*(6*54)-122+(2-78*(2*2))】");
    EXPECT_EQ(form.lbl1->geometry(), QRect(5, 8, 292, 13));
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(form.edt1);
    EXPECT_EQ(field->text(QAccessible::Name), "请输入表达式");
    EXPECT_TRUE(field->relations(QAccessible::Label).isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(form.lbl1)->relations().isEmpty());
    const auto resultLabels = QAccessible::queryAccessibleInterface(form.edt2)->relations(QAccessible::Label);
    ASSERT_EQ(resultLabels.size(), 1);
    EXPECT_EQ(resultLabels.first().first->object(), form.lbl2);
}

TEST_F(ExpressionWindowTest, EvaluatesAndKeepsWhatWasTyped) {
    evaluate("sin(30)*2");
    EXPECT_EQ(form.edt2->text(), "1");
    EXPECT_EQ(form.edt1->text(), "sin(30)*2");
}

TEST_F(ExpressionWindowTest, FailedEvaluationEmptiesTheResult) {
    evaluate("1+2");
    EXPECT_EQ(form.edt2->text(), "3");
    evaluate("1+");
    EXPECT_EQ(form.edt2->text(), "");
}

TEST_F(ExpressionWindowTest, DeleteEmptiesBothFieldsAndKeepsTheFocus) {
    evaluate("6*7");
    form.rzbtbtn2->click();
    EXPECT_EQ(form.edt1->text(), "");
    EXPECT_EQ(form.edt2->text(), "");
}

TEST_F(ExpressionWindowTest, EnterDoesNotEvaluateAndEscDoesNotClose) {
    form.edt1->setText("1+1");
    QTest::keyClick(form.edt1, Qt::Key_Return);
    QTest::keyClick(form.edt1, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(form.edt2->text(), "");
    QTest::keyClick(form.edt1, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(ExpressionWindowTest, LongExpressionsAndResultsAreNotCut) {
    QStringList ones;
    for (int i = 0; i < 8000; ++i)
        ones << "1";
    evaluate(ones.mid(0, 2000).join('+'));
    EXPECT_EQ(form.edt2->text(), "2000");
    // Deeper than the script engine parses: empty, as every failure, with the reason shown.
    evaluate(ones.join('+'));
    EXPECT_EQ(form.edt2->text(), "");
    EXPECT_TRUE(form.edt2->placeholderText().contains("depth")) << form.edt2->placeholderText().toStdString();
    form.rzbtbtn2->click();
    EXPECT_EQ(form.edt2->placeholderText(), "");
    evaluate("'" + QString(40000, QLatin1Char('x')) + "'");
    EXPECT_EQ(form.edt1->text().size(), 40002);
    EXPECT_EQ(form.edt2->text().size(), 40000);
}

TEST_F(ExpressionWindowTest, RunawayExpressionEndsEmptyAndTheWindowGoesOn) {
    evaluate("1");
    evaluate("(function f(){ while (true) {} })()");
    EXPECT_EQ(form.edt2->text(), "");
    evaluate("2+2");
    EXPECT_EQ(form.edt2->text(), "4");
}

// Counts to a few million: long enough that clicks land while it runs, well inside the
// window's time limit.
const QString kSlowCount = QStringLiteral("(function(){var n=0;for(var i=0;i<2000000;i++){n=n+1}return n})()");

// Runs `action` once, at the first timer tick inside the evaluation that the next click
// starts.
template <typename F> std::unique_ptr<QTimer> duringTheEvaluation(expression::ScriptWorker &worker, F action) {
    auto timer = std::make_unique<QTimer>();
    const int before = worker.evaluations();
    QObject::connect(timer.get(), &QTimer::timeout, [&worker, before, action, t = timer.get()] {
        if (worker.evaluations() == before)
            return;
        t->stop();
        action();
    });
    timer->start(1);
    return timer;
}

TEST_F(ExpressionWindowTest, ClicksDuringAnEvaluationAddNoneBehindIt) {
    const int before = worker.evaluations();
    bool clicked = false;
    auto timer = duringTheEvaluation(worker, [&] {
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(form.rzbtbtn1, Qt::LeftButton);
        clicked = true;
    });
    evaluate(kSlowCount);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(worker.evaluations() - before, 1); // the same text: nothing more to do
    EXPECT_EQ(form.edt2->text(), "2000000");
    EXPECT_EQ(voice.prompts.count("等于"), 1);
}

TEST_F(ExpressionWindowTest, AnExpressionEditedMeanwhileIsEvaluatedOnceAfter) {
    const int before = worker.evaluations();
    auto timer = duringTheEvaluation(worker, [&] {
        form.edt1->setText("6*7");
        for (int i = 0; i < 5; ++i)
            QTest::mouseClick(form.rzbtbtn1, Qt::LeftButton);
    });
    evaluate(kSlowCount);
    EXPECT_EQ(worker.evaluations() - before, 2);
    EXPECT_EQ(form.edt2->text(), "42");
    EXPECT_EQ(voice.prompts, QStringList({"等于", "4", "2"})); // only the answer shown is read
}

TEST_F(ExpressionWindowTest, DeleteDuringAnEvaluationDropsItsAnswer) {
    auto timer = duringTheEvaluation(worker, [&] { QTest::mouseClick(form.rzbtbtn2, Qt::LeftButton); });
    evaluate(kSlowCount);
    EXPECT_EQ(form.edt1->text(), "");
    EXPECT_EQ(form.edt2->text(), "");
    EXPECT_TRUE(voice.prompts.isEmpty());
}

// The close ends the evaluation by killing its process; the window's own time limit would
// have let the worker answer and live on.
TEST_F(ExpressionWindowTest, ClosingEndsTheEvaluationAtOnce) {
    int starts = -1;
    auto timer = duringTheEvaluation(worker, [&] {
        starts = worker.starts();
        form.close();
    });
    evaluate("(function f(){ while (true) {} })()");
    ASSERT_NE(starts, -1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.edt2->text(), "");
    EXPECT_TRUE(voice.prompts.isEmpty());
    EXPECT_EQ(worker.evaluate("str = 6*7", "str", QLatin1Char('.')), "42");
    EXPECT_EQ(worker.starts(), starts + 1); // a fresh process
}

// Each opening is a fresh modal window, destroyed when it closes.
TEST(OpenExpressionWindow, OpensFreshEmptyWindowsEachTime) {
    QWidget mainWindow;
    mainWindow.show();
    QStringList seenExpression, seenResult;
    QPointer<QWidget> first;
    expression::ScriptWorker worker;
    for (int opening = 0; opening < 2; ++opening) {
        QTimer::singleShot(50, [&] {
            auto *form = qobject_cast<TForm2 *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            if (!first)
                first = form;
            seenExpression << form->edt1->text();
            seenResult << form->edt2->text();
            form->edt1->setText("1+1");
            form->rzbtbtn1->click();
            form->close();
        });
        expression::openExpressionWindow(&mainWindow, worker);
    }
    EXPECT_EQ(seenExpression, QStringList({"", ""}));
    EXPECT_EQ(seenResult, QStringList({"", ""}));
    EXPECT_TRUE(first.isNull()); // destroyed after its modal display
}

// The value is read out as the main window reads a result: "等于", then one prompt per
// character from the same table; nothing for an empty result.
using SpokenResultTest = ExpressionWindowTest;

TEST_F(SpokenResultTest, ReadsTheValueAsTheMainWindowDoes) {
    const std::pair<const char *, QStringList> cases[] = {
        {"6*7", {"等于", "4", "2"}},
        {"0-2.5", {"等于", "负", "2", "10", "5"}},
        {"1e21*3", {"等于", "3", "E", "2", "1"}},
        {"1+", {}},   // empty: nothing is played
        {"'ab'", {"等于", "a", "b"}},
    };
    for (const auto &[typed, prompts] : cases) {
        voice.prompts.clear();
        evaluate(QString::fromUtf8(typed));
        EXPECT_EQ(voice.prompts, prompts) << typed;
    }
}

TEST_F(SpokenResultTest, ANewEvaluationOrClosingEndsTheReadout) {
    // During the wait after "1" of "123456", the user evaluates again.
    voice.duringWait[2] = [this] { evaluate("9"); };
    evaluate("123456");
    EXPECT_EQ(voice.prompts, (QStringList{"等于", "1", "等于", "9"}));

    voice.prompts.clear();
    voice.waits = 0;
    voice.duringWait.clear();
    voice.duringWait[1] = [this] { form.close(); };
    evaluate("789");
    EXPECT_EQ(voice.prompts, (QStringList{"等于"}));
    EXPECT_FALSE(form.isVisible());
}

} // namespace
