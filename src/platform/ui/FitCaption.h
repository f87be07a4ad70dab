#pragma once

class QComboBox;
class QPlainTextEdit;
class QPushButton;

// The pages are laid out for a narrower face than the ones found here: a control never cuts
// its caption short. Each widens to the right, from where it stands, as far as its caption
// needs, and keeps its size where the caption fits.
void widenToCaption(QPushButton* button);   // the text keeps clear of the bevel
void widenToCaption(QComboBox* box);        // the prompt and every entry
void widenToCaption(QPlainTextEdit* memo);  // every line, for a memo that neither wraps nor scrolls
