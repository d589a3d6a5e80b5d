import * as Select from '@radix-ui/react-select';
import { ChevronDown, ChevronLeft, ChevronRight, ChevronsLeft, ChevronsRight } from 'lucide-react';
import { PAGE_SIZES } from './listQuery';
import { SelectOption } from './SelectOption';
import { paginationFigures } from './pagination';

type PaginationFooterProps = {
  totalRows: number;
  pageIndex: number;
  pageSize: number;
  onPageChange: (pageIndex: number) => void;
  onPageSizeChange: (size: number) => void;
};

export function PaginationFooter({ totalRows, pageIndex, pageSize, onPageChange, onPageSizeChange }: PaginationFooterProps) {
  const figures = paginationFigures(totalRows, pageIndex, pageSize);
  return (
    <div className="pagination">
      <span className="pagination-count">{figures.countText}</span>
      <div className="pagination-controls">
        <span className="pagination-rows-label" aria-hidden="true">
          Rows
        </span>
        <Select.Root value={String(pageSize)} onValueChange={(value) => onPageSizeChange(Number(value))}>
          <Select.Trigger className="select-trigger is-small" aria-label="Rows per page">
            <Select.Value />
            <Select.Icon>
              <ChevronDown size={13} aria-hidden="true" />
            </Select.Icon>
          </Select.Trigger>
          <Select.Portal>
            <Select.Content className="menu select-content" position="popper" sideOffset={4}>
              <Select.Viewport>
                {PAGE_SIZES.map((size) => (
                  <SelectOption key={size} value={String(size)} label={size} />
                ))}
              </Select.Viewport>
            </Select.Content>
          </Select.Portal>
        </Select.Root>
        <button type="button" className="icon-btn" aria-label="First page" disabled={!figures.canGoBack} onClick={() => onPageChange(0)}>
          <ChevronsLeft size={16} />
        </button>
        <button
          type="button"
          className="icon-btn"
          aria-label="Previous page"
          disabled={!figures.canGoBack}
          onClick={() => onPageChange(pageIndex - 1)}
        >
          <ChevronLeft size={16} />
        </button>
        <span className="pagination-page">{figures.pageText}</span>
        <button
          type="button"
          className="icon-btn"
          aria-label="Next page"
          disabled={!figures.canGoForward}
          onClick={() => onPageChange(pageIndex + 1)}
        >
          <ChevronRight size={16} />
        </button>
        <button
          type="button"
          className="icon-btn"
          aria-label="Last page"
          disabled={!figures.canGoForward}
          onClick={() => onPageChange(figures.pageCount - 1)}
        >
          <ChevronsRight size={16} />
        </button>
      </div>
    </div>
  );
}
