Attribute VB_Name = "TesselExample"
' A Visual Basic host of the library (32-bit tessel.dll) through bindings/vb/Tessel.bas: add
' both modules to a project and run Main. It pads a text, rounds a number, reads an order from
' the sample table examples\data\orders, and checks a code before Base26 converts it.
Option Explicit

Public Sub Main()
    Dim account As Long, result As Long, folder As String
    Dim engine As Long, orders As Long, name As Long, tag As Long, key As Long, field As Long

    account = TesselTextOf("ABCDEF1234567")
    tsLPad account, 16, Asc("."), result
    Debug.Print "lPad: " & TesselTake(result)
    Debug.Print "RoundUp(2.5): " & tsRoundUp(2.5) * 10000  ' a 64-bit integer arrives as Currency
    Debug.Print "Yesterday: " & Format$(tsYesterday(DateSerial(2024, 3, 1)), "yyyy-mm-dd")

    ' Base26 lets an error out for a code whose digits are no integer: a structured exception,
    ' which On Error does not catch. Test the digits first.
    key = TesselTextOf(Mid$("ABCDEF1234567", 7))
    If tsIsInteger(key) <> 0 Then
        tsBase26 account, result
        Debug.Print "Base26: " & TesselTake(result)
    End If
    TesselRelease key

    folder = App.Path & "\data"
    engine = tsOpenData()
    name = TesselTextOf(folder & "\orders")
    tag = TesselTextOf("ORDERNO")
    orders = tsMOpen(engine, name, tag)
    If orders <> 0 Then
        key = TesselTextOf("  1006")
        field = TesselTextOf("CUSTID")
        tsSeek orders, key
        tsFetch orders, field, result
        Debug.Print "order 1006: " & TesselTake(result)
        TesselRelease key
        TesselRelease field
    End If
    tsCloseData engine
    TesselRelease name
    TesselRelease tag
    TesselRelease account
End Sub
