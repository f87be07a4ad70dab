// The character block on the real main window: levels, pools, spinners, the typing box, reset.
#include "platform/ui/Boxes.h"
#include "support/Fixture.h"
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The tests act on widgets found by object name and read the results back from labels and
// tooltips, so renaming a widget breaks them. A test that provokes an error must collect it with
// takeRecordedErrors before it ends, because cleanup accepts no leftovers.
class CharacterBlockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> f;
    // The widgets belong to the fixture's window, so pointers from these lookups must not be kept
    // beyond the test.
    QLineEdit* edit(const char* name) { return f->find<QLineEdit>(QString::fromLatin1(name)); }
    QString text(const char* name) { return f->find<QLabel>(QString::fromLatin1(name))->text(); }
    QWidget* widget(const char* name) { return f->find<QWidget>(QString::fromLatin1(name)); }
    // Each setText sets off its own recalculation, so the new title is first worked out with the
    // old degree.
    void setLevels(int titul, int stepen) {
        edit("Edit1")->setText(QString::number(titul));
        edit("Edit2")->setText(QString::number(stepen));
    }
    // Clicking a stat's box opens Edit3 over it, and Return takes the value over. The value means
    // own points, not the total shown in the box; the two agree here because nothing is worn or
    // cast.
    void typeOwn(const char* box, const QString& value) {
        clickWidget(widget(box));
        QLineEdit* e3 = edit("Edit3");
        e3->setText(value);
        QTest::keyClick(e3, Qt::Key_Return);
    }
    // Clicks at a limit are simply refused, so times may be larger than the number of points that
    // can move.
    void step(const char* spinner, int direction, int times = 1) {
        for (int i = 0; i < times; ++i) clickSpinner(widget(spinner), direction);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so levels and points from
    // one run do not reach the next.
    void init() {
        f = std::make_unique<Fixture>();
        f->window();
    }
    // Taking the errors also empties the list, which is why a test can count them step by step and
    // still end with none.
    void cleanup() {
        QCOMPARE(Boxes::takeRecordedErrors(), QStringList());
        f.reset();
    }

    // At 1/1 both pools hold 4 points: LevelBase(1) is 4 and the cross bonus is still 0.
    void startState() {
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("1"));
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("4"));
        QCOMPARE(text("StepStatsIn"), QStringLiteral("4"));
        for (const char* box : {"SilaIn", "LovkIn", "MetkIn", "VinosIn", "ZemIn", "VozdIn", "VodaIn", "OgonIn"}) {
            QCOMPARE(text(box), QStringLiteral("0"));
            QCOMPARE(widget(box)->toolTip(), QStringLiteral("... из них 0 собственных, 0 обкаста и 0 дает шмот"));
        }
        for (const char* v : {"FA_In", "FD_In", "MA_In", "MD_In"}) {
            QCOMPARE(text(v), QStringLiteral("0"));
            QCOMPARE(widget(v)->toolTip(), QStringLiteral("... из них 0 даёт обкаст и 0 даёт шмот"));
        }
        for (const char* slot : {"Helm", "Amul", "Shit", "Body", "Perchi", "Bras1", "Bras2", "Poyas", "Ponozi",
                                 "Sapogi", "Kol1", "Kol2", "Kol3", "Kol4"}) {
            // isEnabledTo the direct parent tests the slot's own state, so a disabled widget
            // further up cannot make this pass.
            QVERIFY(!widget(slot)->isEnabledTo(widget(slot)->parentWidget()));
            QCOMPARE(widget(slot)->toolTip(), QString());
        }
        // isHidden looks at the button's own flag; isVisible would also be false if just the
        // window were not shown.
        for (int i = 1; i <= 10; ++i) QVERIFY(f->find<QPushButton>(QStringLiteral("Mut%1").arg(i))->isHidden());
        QVERIFY(widget("Edit3")->isHidden());
    }

    // Levels out of range become 1 in the box itself, and signs, blanks and leading zeros
    // disappear. For 1/007 the degree pool is 16 + 3 * 6 = 34, and the title pool gets the cross
    // bonus of level 7: 4 + 1 = 5.
    void levelsTyped_data() {
        QTest::addColumn<QString>("titul");
        QTest::addColumn<QString>("stepen");
        QTest::addColumn<QString>("shownTitul");
        QTest::addColumn<QString>("shownStepen");
        QTest::addColumn<QString>("titulFree");
        QTest::addColumn<QString>("stepenFree");
        QTest::newRow("60 falls back to 1") << "60"
                                            << "1"
                                            << "1"
                                            << "1"
                                            << "4"
                                            << "4";
        QTest::newRow("0 and -3 fall back") << "0"
                                            << "-3"
                                            << "1"
                                            << "1"
                                            << "4"
                                            << "4";
        QTest::newRow("leading zeros") << "1"
                                       << "007"
                                       << "1"
                                       << "7"
                                       << "5"
                                       << "34";
        QTest::newRow("59/1") << "59"
                              << "1"
                              << "59"
                              << "1"
                              << "646"
                              << "56";
        QTest::newRow("1/59") << "1"
                              << "59"
                              << "1"
                              << "59"
                              << "56"
                              << "646";
        QTest::newRow("15/12") << "15"
                               << "12"
                               << "15"
                               << "12"
                               << "96"
                               << "74";
        QTest::newRow("plus sign") << "+5"
                                   << " 5"
                                   << "5"
                                   << "5"
                                   << "23"
                                   << "23";
    }
    // QTEST compares with the column of the given name in the current row, so the expected columns
    // need no QFETCH.
    void levelsTyped() {
        QFETCH(QString, titul);
        QFETCH(QString, stepen);
        edit("Edit1")->setText(titul);
        edit("Edit2")->setText(stepen);
        QTEST(edit("Edit1")->text(), "shownTitul");
        QTEST(edit("Edit2")->text(), "shownStepen");
        QTEST(text("TitStatsIn"), "titulFree");
        QTEST(text("StepStatsIn"), "stepenFree");
    }

    void levelTypedByKeyboardAndSpinner() {
        QLineEdit* e1 = edit("Edit1");
        // Without the selection the 4 would be added to the 1 already there.
        e1->selectAll();
        QTest::keyClicks(e1, QStringLiteral("4"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("16"));
        step("UpDown1", +1);  // 4 -> 5: a level of band 1 and the cross bonus for 5-9
        QCOMPARE(e1->text(), QStringLiteral("5"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("22"));
        QCOMPARE(text("StepStatsIn"), QStringLiteral("5"));
        e1->setText(QStringLiteral("59"));
        step("UpDown1", +1);  // no wrap-around
        QCOMPARE(e1->text(), QStringLiteral("59"));
        step("UpDown2", -1);
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
    }

    // Text that is no number raises one error box and stays as typed, while the pools keep their
    // last good values. At 10/10 the title pool is 54 + 2 = 56; typing 5 afterwards gives 22 + 2 =
    // 24.
    void badLevelTextShowsErrorAndChangesNothing() {
        setLevels(10, 10);
        QLineEdit* e1 = edit("Edit1");
        e1->selectAll();
        QTest::keyClick(e1, Qt::Key_Backspace);
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(e1->text(), QString());
        QCOMPARE(text("TitStatsIn"), QStringLiteral("56"));
        QTest::keyClicks(e1, QStringLiteral("5"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("24"));

        // A good title and a bad degree: the title is taken, the pools stay.
        edit("Edit2")->setText(QStringLiteral("abc"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        // Too large for a 32-bit number, so it counts as bad text and does not fall back to 1 as
        // 60 does. Both boxes are bad now, yet a single error appears.
        e1->setText(QStringLiteral("99999999999"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(text("TitStatsIn"), QStringLiteral("24"));
    }

    // The title pool of 4 lets four of the five clicks through. A step down at own 0 must not add
    // a point to the pool, and the right button must do nothing. O is paid from the degree pool,
    // so that one drops to 2 while the title pool stays at 0.
    void spinnersMoveOnePointWithinLimits() {
        step("UpDownS", +1, 5);
        QCOMPARE(text("SilaIn"), QStringLiteral("4"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("0"));
        QCOMPARE(widget("SilaIn")->toolTip(), QStringLiteral("... из них 4 собственных, 0 обкаста и 0 дает шмот"));
        step("UpDownL", -1);  // own L is 0
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("0"));
        clickSpinner(widget("UpDownZ"), +1, Qt::RightButton);
        QCOMPARE(text("ZemIn"), QStringLiteral("0"));
        QCOMPARE(text("StepStatsIn"), QStringLiteral("4"));
        step("UpDownO", +1, 2);
        QCOMPARE(text("OgonIn"), QStringLiteral("2"));
        QCOMPARE(text("StepStatsIn"), QStringLiteral("2"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("0"));
    }

    void holdingAnArrowRepeatsOnePointAStep() {
        edit("Edit1")->setText("10");  // a pool of 54
        QWidget* spinner = widget("UpDownS");
        // A quarter of the way down lies in the upper arrow, the one that steps up.
        const QPoint upper(spinner->width() / 2, spinner->height() / 4);
        QTest::mousePress(spinner, Qt::LeftButton, {}, upper);
        QTest::qWait(900);
        QTest::mouseRelease(spinner, Qt::LeftButton, {}, upper);
        const int own = text("SilaIn").toInt();
        // The number of repeats depends on timing, so a range is checked. More than 2 shows that
        // holding repeats; fewer than 54 shows that points were left, so the standstill after the
        // release is not just an empty pool.
        QVERIFY2(own > 2 && own < 54, qPrintable(text("SilaIn")));
        QCOMPARE(text("TitStatsIn").toInt(), 54 - own);
        QTest::qWait(200);  // released: nothing more moves
        QCOMPARE(text("SilaIn").toInt(), own);
    }

    // The error box of a held step takes the button's release; the spinner must not go on
    // stepping (and opening box after box) once the box is closed.
    void errorBoxEndsAHold() {
        // With a bad degree in place, each change of the title raises an error, so the first held
        // step already opens a box.
        edit("Edit2")->setText(QStringLiteral("abc"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        // Recording is switched off so that a real modal box opens and takes the mouse.
        Boxes::setRecordErrors(false);
        QVERIFY(QTest::qWaitForWindowActive(&f->window()));
        int boxes = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                ++boxes;
                box->close();
            }
        });
        // Has to run before the press, since an open modal box waits to be closed and the lines
        // after it may not be reached until then. It looks every 20 ms and counts each box it
        // closes.
        closer.start(20);
        QWidget* spinner = widget("UpDown1");
        const QPoint upper(spinner->width() / 2, spinner->height() / 4);
        QTest::mousePress(spinner, Qt::LeftButton, {}, upper);
        QTest::qWait(900);
        closer.stop();
        QTest::mouseRelease(spinner, Qt::LeftButton, {}, upper);
        // Switched back before the comparisons: a failing QCOMPARE leaves the function at once and
        // would keep recording off for later tests.
        Boxes::setRecordErrors(true);
        QCOMPARE(boxes, 1);
        // One step was taken, 1 to 2, although the button was held for 900 ms.
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("2"));
    }

    // Lowering the level keeps the spent points and lets the pool go negative: 4 - 50 = -46. Until
    // it is above 0 again no stat can be raised, but each point taken back counts, so two steps
    // down give -44.
    void negativePoolAfterLoweringLevel() {
        setLevels(10, 1);
        typeOwn("SilaIn", QStringLiteral("50"));
        QCOMPARE(text("SilaIn"), QStringLiteral("50"));
        edit("Edit1")->setText(QStringLiteral("1"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("-46"));
        QCOMPARE(text("SilaIn"), QStringLiteral("50"));
        step("UpDownL", +1);
        QCOMPARE(text("LovkIn"), QStringLiteral("0"));
        step("UpDownS", -1, 2);
        QCOMPARE(text("SilaIn"), QStringLiteral("48"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("-44"));
    }

    void typingBox_data() {
        // A typed value is held between 0 and own points plus pool. In the negative pool row title
        // 5 gives 22 points, 21 are spent, and title 4 leaves 16 - 21 = -5; the limit is then 21 -
        // 5 = 16, so 18 becomes 16 and the pool 0. Typing the unchanged 21 is limited in the same
        // way.
        QTest::addColumn<int>("titul");         // level giving the pool
        QTest::addColumn<QString>("ownFirst");  // typed first, to reach the starting own value
        QTest::addColumn<int>("lowerTo");       // title level afterwards (0: unchanged)
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("pool");
        QTest::newRow("more than the pool") << 1 << "0" << 0 << "10"
                                            << "4"
                                            << "0";
        QTest::newRow("part of the pool") << 1 << "0" << 0 << "2"
                                          << "2"
                                          << "2";
        QTest::newRow("lowering gives back") << 1 << "4" << 0 << "3"
                                             << "3"
                                             << "1";
        QTest::newRow("negative pool") << 5 << "21" << 4 << "18"
                                       << "16"
                                       << "0";
        QTest::newRow("same value, negative pool") << 5 << "21" << 4 << "21"
                                                   << "16"
                                                   << "0";
        QTest::newRow("negative typed") << 1 << "3" << 0 << "-3"
                                        << "0"
                                        << "4";
        QTest::newRow("blanks and sign") << 1 << "0" << 0 << "  +1"
                                         << "1"
                                         << "3";
    }
    void typingBox() {
        QFETCH(int, titul);
        QFETCH(QString, ownFirst);
        QFETCH(int, lowerTo);
        QFETCH(QString, typed);
        edit("Edit1")->setText(QString::number(titul));
        typeOwn("SilaIn", ownFirst);
        // Lowered only after the first value is in, since the lower level would not have allowed
        // it.
        if (lowerTo) edit("Edit1")->setText(QString::number(lowerTo));
        typeOwn("SilaIn", typed);
        QVERIFY(widget("Edit3")->isHidden());
        QTEST(text("SilaIn"), "own");
        QTEST(text("TitStatsIn"), "pool");
    }

    // There is one Edit3 for all stats: it moves to the box clicked and shows that stat's own
    // points. Moving it away saves nothing, so the 77 is lost and Z stays at 3. Escape does not
    // close it, and after bad text it stays open with the text kept for correction.
    void typingBoxOpensOverTheBoxWithTheOwnValue() {
        typeOwn("ZemIn", QStringLiteral("3"));
        clickWidget(widget("ZemIn"));
        QLineEdit* e3 = edit("Edit3");
        QVERIFY(!e3->isHidden());
        QCOMPARE(e3->pos(), widget("ZemIn")->pos());
        QCOMPARE(e3->text(), QStringLiteral("3"));
        // Another box moves it there and drops what was typed.
        e3->setText(QStringLiteral("77"));
        clickWidget(widget("VodaIn"));
        QCOMPARE(e3->pos(), widget("VodaIn")->pos());
        QCOMPARE(e3->text(), QStringLiteral("0"));
        QTest::keyClick(e3, Qt::Key_Escape);
        QVERIFY(!e3->isHidden());
        e3->setText(QStringLiteral("abc"));
        QTest::keyClick(e3, Qt::Key_Return);
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QVERIFY(!e3->isHidden());
        QCOMPARE(e3->text(), QStringLiteral("abc"));
        QCOMPARE(text("ZemIn"), QStringLiteral("3"));
    }

    // The box opens with its number selected: what is typed replaces it.
    void typingReplacesTheShownNumber() {
        // Level 30 has a pool of 238, so the 10 typed below is not cut by the limit.
        setLevels(30, 1);
        typeOwn("SilaIn", QStringLiteral("5"));
        clickWidget(widget("SilaIn"));
        // Sent as key presses because setText would replace the number whether it was selected or
        // not.
        QTest::keyClicks(edit("Edit3"), QStringLiteral("10"));
        QCOMPARE(edit("Edit3")->text(), QStringLiteral("10"));
        QTest::keyClick(edit("Edit3"), Qt::Key_Return);
        QCOMPARE(text("SilaIn"), QStringLiteral("10"));
    }

    void resetRestoresTheStartState() {
        setLevels(30, 20);
        typeOwn("SilaIn", QStringLiteral("12"));
        typeOwn("OgonIn", QStringLiteral("7"));
        // The second round resets a block that is already in its start state, which must change
        // nothing.
        for (int i = 0; i < 2; ++i) {
            clickWidget(widget("BtReset"));
            QCOMPARE(edit("Edit1")->text(), QStringLiteral("1"));
            QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
            QCOMPARE(text("TitStatsIn"), QStringLiteral("4"));
            QCOMPARE(text("StepStatsIn"), QStringLiteral("4"));
            QCOMPARE(text("SilaIn"), QStringLiteral("0"));
            QCOMPARE(text("OgonIn"), QStringLiteral("0"));
        }
    }

    // One error is expected from the reset, not two: the title is set while the degree box still
    // holds x, and once the degree is 1 the pools can be worked out again.
    void resetGoesOnAfterABadDegreeText() {
        edit("Edit1")->setText(QStringLiteral("5"));
        edit("Edit2")->setText(QStringLiteral("x"));
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        clickWidget(widget("BtReset"));
        // Setting Edit1 fires a change run that meets the bad degree text; the reset goes on.
        QCOMPARE(Boxes::takeRecordedErrors().size(), 1);
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("1"));
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("1"));
        QCOMPARE(text("TitStatsIn"), QStringLiteral("4"));
    }
};

// Unlike the rule tests, this one drives widgets and timers, so it needs the application object
// that QTEST_MAIN creates.
QTEST_MAIN(CharacterBlockTest)
#include "CharacterBlockTest.moc"
