/*
 * Supplies the chart tests with helpers that write one text, code or coding row each and return
 * its key, and that turn keys into the item lists the counting calls take. Codes and texts come
 * first, because their keys go into the coding rows.
 */
#pragma once

#include "coding_fixture.h"

#include "data/object_fields.h"

// Small projects written row by row, so that every coding lies exactly where
// the test puts it.
class ChartDataTest : public CodingDocTest
{
protected:
    int TextRow(int index = 0, bool active = false, int size = 0)
    {
        return NewRow(TOPIC_TEXTS, {{TextField::INDEX, index},
                                    {TextField::STATE, active ? ROW_STATE_ACTIVE : 0},
                                    {TEXT_FIELD_SIZE, size}});
    }
    int CodeRow(int parent = 0, bool active = false)
    {
        return NewRow(TOPIC_CODEWORDS, {{CodeField::PARENT, parent},
                                        {CodeField::STATE, active ? ROW_STATE_ACTIVE : 0}});
    }
    // Nothing is checked or put in order: code 0 is accepted and gives a coding without a code.
    // The default weight 0 fails a weight filter with a higher minimum.
    int CodingRow(int text, int code, int start, int finish, int sp = 1, int fp = 1, int weight = 0,
                  int type = 0)
    {
        return NewRow(TOPIC_CODINGS, {{CodingField::TEXT_ID, text},
                                      {CodingField::CODE, code},
                                      {CodingField::START_CHAR, start},
                                      {CodingField::FINISH_CHAR, finish},
                                      {CodingField::START_PARA, sp},
                                      {CodingField::FINISH_PARA, fp},
                                      {CodingField::WEIGHT, weight},
                                      {CodingField::TYPE, type}});
    }
    // Sets only the id and keeps the given order, which fixes the order of the counts.
    static CTreeRowArray Items(std::initializer_list<int> ids)
    {
        CTreeRowArray items;
        for (int id : ids) {
            TreeRow row;
            row.id = id;
            items.push_back(row);
        }
        return items;
    }
};
