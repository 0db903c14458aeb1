/*
 * Gathers the searchable strings of a drawing by walking model space, paper space and then each
 * block definition. It takes plain text, multiline text flattened to lines, the attribute values
 * of inserts, and the texts inside proxy entities' graphics; collect does the walk and calls
 * mtextString for each multiline text.
 */
#include "cad/io/DrawingTexts.h"

namespace cad {

namespace {

std::string mtextString(const MText& m) {
    std::string out;
    // Uses the stored paragraphs and parses the raw text only when none are stored.
    const std::vector<MTextParagraph> parsed = m.paragraphs.empty() ? parseMText(m.rawText) : m.paragraphs;
    for (const MTextParagraph& p : parsed) {
        // A newline goes before a paragraph only once something has been written, so leading empty
        // paragraphs add nothing.
        if (!out.empty()) out += '\n';
        for (const MTextRun& r : p.runs) {
            if (r.stacked)
                out += r.stackTop + (r.stackType == '^' ? " " : "/") + r.stackBottom;
            else
                out += r.text;
        }
    }
    return out;
}

void collect(const EntityList& entities, std::vector<std::string>& out) {
    auto add = [&](std::string s) {
        if (!s.empty()) out.push_back(std::move(s));
    };
    for (const EntityPtr& e : entities) {
        if (const Text* t = e->as<Text>()) {
            add(decodeTextSpecials(t->text));
        } else if (const MText* m = e->as<MText>()) {
            add(mtextString(*m));
        } else if (const Insert* ins = e->as<Insert>()) {
            for (const Attrib& a : ins->attributes) add(decodeTextSpecials(a.text));
        } else if (const ProxyEntity* p = e->as<ProxyEntity>()) {
            // A custom object's labels are texts of its graphics.
            collect(p->graphics, out);
        }
    }
}

}  // namespace

std::vector<std::string> drawingTexts(const Drawing& drawing) {
    std::vector<std::string> out;
    collect(drawing.entities, out);
    collect(drawing.paperSpaceEntities, out);
    for (const Block& b : drawing.blocks) collect(b.entities, out);
    return out;
}

}  // namespace cad
