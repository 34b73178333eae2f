{
    "info": {
        "version": "1.0"
    },
    "data": {
        "User": {
            "childorder": [
                "Name",
                "DefaultPlayBackPosition",
                "TrackEndWarningTime",
                "OnAirMode",
                "QuantizeToGrid",
                "BpmTolerance",
                "BPMRange",
                "PlayerColor2B",
                "TimeDisplayMode"
            ],
            "children": {
                "Name": {
                    "type": 8,
                    "string": "Club night"
                },
                "DefaultPlayBackPosition": {
                    "type": 4,
                    "string": "Track Start"
                },
                "TrackEndWarningTime": {
                    "type": 0,
            