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
                "TimeDisplayMode",
                "FutureOption"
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
                    "value": 45
                },
                "OnAirMode": {
                    "type": 1,
                    "state": true
                },
                "QuantizeToGrid": {
                    "type": 4,
                    "string": "Off"
                },
                "BpmTolerance": {
                    "type": 4,
                    "string": "±10"
                },
                "BPMRange": {
                    "type": 4,
                    "string": ""
                },
                "PlayerColor2B": {
                    "type": 16,
                    "color": "#ff102030"
                },
                "TimeDisplayMode": {
                    "type": 1,
                    "state": true
                },
                "FutureOption": {
                    "type": 8,
                    "string": "x"
                }
            }
        }
    }
}