#pragma once

#include "engine/text/story.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>

#include <QString>

#include <vector>

// The stories of a document loaded in an office, as Word's StoryRanges has them: the main text;
// each header and footer a page style in use shows (default, first page, even pages; one a style
// shares with another kind is read once); all footnotes, all endnotes, all comments (each a story
// of several texts); every text frame and every drawing shape with text, wherever anchored.
struct WriterStory
{
    Story story;                                              // type, and the page style or frame it is in
    std::vector<css::uno::Reference<css::text::XText>> texts; // its texts in order; a match never spans two
    // Comments instead: the office without its window gives a comment's text only as the
    // field's plain Content, so that is what is read and written for them.
    std::vector<css::uno::Reference<css::beans::XPropertySet>> comments;
};

// In Word's order of story types; within a type, in the office's order.
std::vector<WriterStory> writerStories(const css::uno::Reference<css::lang::XComponent> &document);
