{ A Free Pascal / Delphi host of the library through bindings/pascal/Tessel.pas: a text, a
  number, a date and a table routine, the library's own atoi, and a routine's error caught as an
  ETesselError. Run with the sample tables' folder as its argument (examples/data).
    fpc -Mdelphi -Fu../../bindings/pascal -Fl<folder of libtessel.so> tessel_example.pas }
program tessel_example;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$IFDEF MSWINDOWS}{$APPTYPE CONSOLE}{$ENDIF}

uses
  SysUtils, Tessel;

var
  Engine: TTesselEngine;
  Table: TTesselTable;
  Folder: RawByteString;
  Code: TTesselText;
begin
  if ParamCount < 1 then
  begin
    WriteLn('usage: tessel_example FOLDER-OF-THE-SAMPLE-TABLES');
    Halt(2);
  end;
  Folder := RawByteString(ParamStr(1));

  { Texts are bytes in Windows-1252: #$E8 is e with a grave accent. }
  WriteLn('lPad:         ', TTessel.lPad('Cr'#$E8'me', 8, '.'));
  WriteLn('EngOnly:      ', TTessel.EngOnly('Cr'#$E8'me Br'#$FB'l'#$E9'e'));
  WriteLn('RoundUp(2.5): ', TTessel.RoundUp(2.5));
  WriteLn('Yesterday:    ', FormatDateTime('yyyy-mm-dd', TTessel.Yesterday(EncodeDate(2024, 3, 1))));

  Code := TesselTextOf('12abc');
  WriteLn('atoi(12abc):  ', atoi(Code), ' (the library''s own)');
  TesselRelease(Code);

  try
    TTessel.Base26('ABCDEF12345X7');
    WriteLn('Base26:       no error');
  except
    on E: ETesselError do WriteLn('Base26 error: ', E.Message);
  end;

  Engine := TTessel.OpenData;
  Table := TTessel.mOpen(Engine, Folder + '/orders', 'ORDERNO');
  if Table = 0 then
  begin
    WriteLn('the orders table did not open');
    Halt(1);
  end;
  TTessel.seek(Table, '  1006');
  WriteLn('order 1006:   ', TTessel.fetch(Table, 'CUSTID'), ' ', TTessel.dfetch(Table, 'AMOUNT'):0:2, ' ',
          FormatDateTime('yyyy-mm-dd', TTessel.DateFetch(Table, 'ORDERED')));
  TTessel.CloseData(Engine);
end.
