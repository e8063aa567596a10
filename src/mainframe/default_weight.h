#pragma once

class CMainFrame;

// Gives the frame's document a new default weight. The codings that carry
// the old one take the new weight only when the user agrees (a weight set
// coding by coding may equal the default). True when codings changed.
bool ChangeDefaultWeight(CMainFrame &frame, int weight);
