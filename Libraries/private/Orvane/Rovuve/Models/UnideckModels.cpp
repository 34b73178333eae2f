#include "Rovuve/Models/UnideckModels.h"

void ButtonModel::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}
