#include "Rovuve/Models/ButtonModel.h"

void ButtonModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}
